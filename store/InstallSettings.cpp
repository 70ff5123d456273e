/*
 * Creates, writes and reads an installation's settings as key=value lines. generate() fills a
 * struct from one random generator, save() writes it to a file that must not exist yet, and load()
 * parses the file and checks the password, digest key and alphabet before it returns. The contact
 * fields are taken as found and may be empty. save() and load() must agree on the key names.
 */
#include "store/InstallSettings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "platform/PrivateFile.h"
#include "store/StoreError.h"
#include "store/Trim.h"

namespace store {

namespace {

constexpr const char* kHeader = "[installation]";

bool lowercaseLetters(const std::string& s, size_t n) {
    return s.size() == n &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Compares the sorted characters with the full set in ASCII order, digits before capitals before
// small letters, so one letter doubled and another left out fails although the length is 62.
bool validAlphabet(const std::string& a) {
    if (a.size() != 62) return false;
    std::string sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::string expected;
    for (char c = '0'; c <= '9'; ++c) expected += c;
    for (char c = 'A'; c <= 'Z'; ++c) expected += c;
    for (char c = 'a'; c <= 'z'; ++c) expected += c;
    return sorted == expected;
}

std::string randomLetters(std::mt19937_64& rng, size_t n) {
    // Both ends are included: 0 gives 'a' and 25 gives 'z'.
    std::uniform_int_distribution<int> d(0, 25);
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>('a' + d(rng));
    return out;
}

}  // namespace

InstallSettings InstallSettings::load(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path));
    if (!in) throw StoreError("无法读取安装设置文件 " + path);
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        // The \r goes too, so a file with Windows line ends gives the same values.
        line = trimmed(line, " \t\r");
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        // The first = divides the line, so a value may contain more of them: homepage = a=b gives
        // the value a=b. A line without one is passed over, and a key given twice keeps its last
        // value.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        values[trimmed(line.substr(0, eq), " \t\r")] = trimmed(line.substr(eq + 1), " \t\r");
    }
    // The loop ends at the end of the file and on a read error alike; bad() tells the latter, so
    // half-read settings are not used.
    if (in.bad()) throw StoreError("无法读取安装设置文件 " + path);

    const auto value = [&values](const char* key) {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    InstallSettings s;
    s.databasePassword = value("database_password");
    s.digestKey = value("digest_key");
    s.digestAlphabet = value("digest_alphabet");
    s.homepage = value("homepage");
    s.email = value("email");
    s.telephone = value("telephone");
    // Without it the data file cannot be opened; a wrong-password message
    // would send the user looking in the wrong place.
    if (s.databasePassword.empty())
        throw StoreError("安装设置文件 " + path + " 缺少 database_password (数据文件的密码)");
    if (!lowercaseLetters(s.digestKey, 21))
        throw StoreError("安装设置文件 " + path + " 的 digest_key 应为 21 个小写字母");
    if (!validAlphabet(s.digestAlphabet))
        throw StoreError("安装设置文件 " + path +
                         " 的 digest_alphabet 应由 10 个数字和 52 个字母各一次组成");
    return s;
}

void InstallSettings::save(const std::string& path) const {
    const std::string text = std::string(kHeader) + "\n" + "database_password=" + databasePassword +
                             "\n" + "digest_key=" + digestKey + "\n" +
                             "digest_alphabet=" + digestAlphabet + "\n" + "homepage=" + homepage +
                             "\n" + "email=" + email + "\n" + "telephone=" + telephone + "\n";
    switch (platform::writeNewPrivateFile(path, text)) {
        case platform::PrivateFileResult::Written:
            return;
        case platform::PrivateFileResult::AlreadyExists:
            throw StoreError("安装设置文件已经存在: " + path);
        case platform::PrivateFileResult::Failed:
            break;
    }
    throw StoreError("无法写入安装设置文件 " + path);
}

InstallSettings InstallSettings::generate() {
    std::random_device rd;
    std::seed_seq seed{rd(), rd(), rd(), rd(), rd(), rd()};
    std::mt19937_64 rng(seed);
    InstallSettings s;
    s.databasePassword = randomLetters(rng, 18);
    s.digestKey = randomLetters(rng, 21);
    std::string alphabet;
    for (char c = '0'; c <= '9'; ++c) alphabet += c;
    for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
    for (char c = 'a'; c <= 'z'; ++c) alphabet += c;
    // Shuffling the full set keeps each character exactly once, which load() asks for.
    std::shuffle(alphabet.begin(), alphabet.end(), rng);
    s.digestAlphabet = alphabet;
    s.homepage = "www.qingwu.test";
    s.email = "qw@qingwu.test";
    s.telephone = "13800000000";
    return s;
}

}  // namespace store
