#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <functional>
#include <random>
#include <string>

#include "sync/Sealed.h"
#include "sync/SyncError.h"
#include "tests/sync/SyncTesting.h"

using sitesync::SealedKind;
using sitesync::SyncError;
using sitesync::SyncKey;
using sitesync::SyncProblem;

using synctest::problemOf;

namespace {

const std::string kDevice = "0123456789abcdef0123456789abcdef";

// A quick key for tests; the parameters a place uses are in the file.
const SyncKey& testKey() {
    static const SyncKey key("同步密码 sync", sitesync::newKeyParameters(10));
    return key;
}

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng() & 0xff);
    return out;
}

// The checksum a file ends with, made anew after a deliberate change.
void rechecksum(std::string& file) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(file.data()), file.size() - 8, digest);
    file.replace(file.size() - 8, 8, reinterpret_cast<const char*>(digest), 8);
}

TEST(Sealed, ContentsComeBackWithTheirHeader) {
    const std::string texts = [] {
        std::string t;
        while (t.size() < (9u << 20)) t += "新浪 www.sina.com.cn 每天看的新闻。";
        return t;
    }();
    const std::string cases[] = {std::string(), "a", "网站收藏", randomBytes(100'000, 1), texts};
    for (const std::string& contents : cases) {
        SCOPED_TRACE(contents.size());
        const std::string file = sitesync::seal(contents, SealedKind::Full, kDevice, 42, testKey());
        const sitesync::SealedHeader h = sitesync::readHeader(file, "x.qws");
        EXPECT_EQ(h.kind, SealedKind::Full);
        EXPECT_EQ(h.device, kDevice);
        EXPECT_EQ(h.sequence, 42u);
        EXPECT_EQ(h.parameters, testKey().parameters());
        EXPECT_EQ(sitesync::unseal(file, testKey(), "x.qws"), contents);
        // Nothing of the texts shows, and repeated texts shrink.
        EXPECT_EQ(file.find("sina"), std::string::npos);
        if (contents == texts) {
            EXPECT_LT(file.size(), contents.size() / 10);
        }
    }
}

TEST(Sealed, TheSameContentsSealTwiceDifferently) {
    EXPECT_NE(sitesync::seal("同一个", SealedKind::Changes, kDevice, 1, testKey()),
              sitesync::seal("同一个", SealedKind::Changes, kDevice, 1, testKey()));
}

TEST(Sealed, AnotherPasswordOrSaltCannotOpenIt) {
    const std::string file = sitesync::seal("内容", SealedKind::Changes, kDevice, 1, testKey());
    const SyncKey otherPassword("另一个密码", testKey().parameters());
    EXPECT_EQ(problemOf([&] { sitesync::unseal(file, otherPassword, "x.qws"); }),
              SyncProblem::WrongPassword);
    sitesync::KeyParameters otherSalt = testKey().parameters();
    otherSalt.salt[0] ^= 1;
    EXPECT_NE(SyncKey("同步密码 sync", otherSalt).bytes(), testKey().bytes());
}

TEST(Sealed, TheKeyFileTellsAWrongPassword) {
    const std::string keyFile = sitesync::makeKeyFile(testKey());
    EXPECT_NO_THROW(sitesync::checkKeyFile(keyFile, testKey(), "sync.key"));
    const sitesync::SealedHeader h = sitesync::readHeader(keyFile, "sync.key");
    EXPECT_EQ(h.kind, SealedKind::Key);
    EXPECT_EQ(h.device, "");
    const SyncKey wrong("不对的密码", h.parameters);
    EXPECT_EQ(problemOf([&] { sitesync::checkKeyFile(keyFile, wrong, "sync.key"); }),
              SyncProblem::WrongPassword);
    // A sealed file of changes is no key file.
    const std::string changes = sitesync::seal("x", SealedKind::Changes, kDevice, 1, testKey());
    EXPECT_EQ(problemOf([&] { sitesync::checkKeyFile(changes, testKey(), "sync.key"); }),
              SyncProblem::Damaged);
}

TEST(Sealed, TheDefaultKeyIsSlowToGuessAndStillWorks) {
    const sitesync::KeyParameters p = sitesync::newKeyParameters();
    EXPECT_EQ(p.log2N, 15);
    EXPECT_EQ(p.r, 8);
    const SyncKey key("密码", p);
    const std::string file = sitesync::seal("内容", SealedKind::Changes, kDevice, 7, key);
    EXPECT_EQ(sitesync::readHeader(file, "x").parameters, p);
    EXPECT_EQ(sitesync::unseal(file, key, "x"), "内容");
}

// Each file that is not a whole sealed file of this format is refused with
// the problem it has, before anything of it is used.
TEST(Sealed, DamagedCutShortAndNewerFilesAreRefused) {
    const std::string good =
        sitesync::seal(randomBytes(5000, 2) + "内容", SealedKind::Changes, kDevice, 3, testKey());
    struct Case {
        const char* what;
        std::function<std::string()> file;
        SyncProblem problem;
    };
    const Case cases[] = {
        {"empty", [] { return std::string(); }, SyncProblem::Damaged},
        {"the first bytes only", [&] { return good.substr(0, 5); }, SyncProblem::Damaged},
        {"the header cut", [&] { return good.substr(0, 40); }, SyncProblem::Damaged},
        {"cut in the middle", [&] { return good.substr(0, good.size() / 2); },
         SyncProblem::Damaged},
        {"the last byte missing", [&] { return good.substr(0, good.size() - 1); },
         SyncProblem::Damaged},
        {"a byte more", [&] { return good + "x"; }, SyncProblem::Damaged},
        {"a byte changed in the contents",
         [&] {
             std::string f = good;
             f[200] ^= 0x10;
             return f;
         },
         SyncProblem::Damaged},
        {"a text file", [] { return std::string("<html>not a sync file</html>\n"); },
         SyncProblem::Damaged},
        {"random bytes", [] { return randomBytes(300, 3); }, SyncProblem::Damaged},
        {"a newer format",
         [&] {
             std::string f = good;
             f[8] = 2;
             return f;
         },
         SyncProblem::NewerVersion},
        {"a newer format, only its beginning",
         [&] {
             std::string f = good.substr(0, 12);
             f[8] = 9;
             return f;
         },
         SyncProblem::NewerVersion},
        // Changed on purpose, the checksum made anew: the header is
        // authenticated with the contents.
        {"another file number with a fitting checksum",
         [&] {
             std::string f = good;
             f[48] ^= 1;
             rechecksum(f);
             return f;
         },
         SyncProblem::WrongPassword},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string file = k.file();
        EXPECT_EQ(problemOf([&] {
                      sitesync::readHeader(file, "a.qws");
                      sitesync::unseal(file, testKey(), "a.qws");
                  }),
                  k.problem);
    }
    try {
        sitesync::readHeader(good.substr(0, 100), "某台电脑-00000003.qws");
    } catch (const SyncError& e) {
        EXPECT_NE(std::string(e.what()).find("某台电脑-00000003.qws"), std::string::npos);
    }
}

}  // namespace
