#include "sync/Sealed.h"

#include <lz4.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "sync/SyncError.h"

namespace sitesync {

namespace {

constexpr char kMagic[8] = {'Q', 'W', 'S', 'Y', 'N', 'C', '\r', '\n'};
constexpr std::size_t kHeaderSize = 8 + 2 + 2 + 4 + 16 + 16 + 8 + 12 + 8;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kChecksumSize = 8;
constexpr std::size_t kNonceSize = 12;
// The contents are compressed in pieces of this size, so that a large
// collection never needs one buffer the size of all its texts.
constexpr std::size_t kPiece = 4 << 20;
// What a reader accepts: no piece and no file of a collection comes near it.
constexpr std::uint32_t kMaxPiece = 64u << 20;
constexpr std::uint64_t kMaxContents = 4ull << 30;
const char kKeyCheck[] = "青梧网站收藏同步密钥";

void putLittle(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint64_t getLittle(const std::string& in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

[[noreturn]] void damaged(const std::string& name, const std::string& how) {
    throw SyncError(SyncProblem::Damaged, "同步文件 " + name + " " + how + ", 无法读取");
}

std::string checksumOf(const std::string& bytes, std::size_t length) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), length, digest);
    return std::string(reinterpret_cast<const char*>(digest), kChecksumSize);
}

std::string deviceBytes(const std::string& hex) {
    std::string out;
    if (hex.empty()) return std::string(16, '\0');
    if (hex.size() != 32) throw std::invalid_argument("a computer id of 32 hexadecimal digits");
    for (std::size_t i = 0; i < 32; i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string deviceHex(const std::string& bytes, std::size_t at) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    bool zero = true;
    for (std::size_t i = 0; i < 16; ++i) {
        const auto b = static_cast<unsigned char>(bytes[at + i]);
        zero = zero && b == 0;
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return zero ? std::string() : out;
}

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

Cipher newCipher() {
    Cipher c(EVP_CIPHER_CTX_new());
    if (!c) throw std::bad_alloc();
    return c;
}

int size(std::size_t n) { return static_cast<int>(n); }

// The contents in compressed pieces: each its size, its compressed size, its
// bytes; a piece of size 0 ends them.
std::string compressed(const std::string& contents) {
    std::string out;
    std::string piece(static_cast<std::size_t>(LZ4_compressBound(size(kPiece))), '\0');
    for (std::size_t at = 0; at < contents.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, contents.size() - at);
        const int made =
            LZ4_compress_default(contents.data() + at, piece.data(), size(n), size(piece.size()));
        if (made <= 0) throw std::runtime_error("lz4 compression failed");
        putLittle(out, n, 4);
        putLittle(out, static_cast<std::uint64_t>(made), 4);
        out.append(piece.data(), static_cast<std::size_t>(made));
    }
    putLittle(out, 0, 4);
    return out;
}

std::string decompressed(const std::string& in, const std::string& name) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        if (in.size() - at < 4) damaged(name, "的内容不完整");
        const auto n = static_cast<std::uint32_t>(getLittle(in, at, 4));
        at += 4;
        if (n == 0) break;
        if (in.size() - at < 4) damaged(name, "的内容不完整");
        const auto packed = static_cast<std::uint32_t>(getLittle(in, at, 4));
        at += 4;
        if (n > kMaxPiece || packed > in.size() - at || out.size() + n > kMaxContents)
            damaged(name, "的内容不对");
        const std::size_t start = out.size();
        out.resize(start + n);
        const int made =
            LZ4_decompress_safe(in.data() + at, out.data() + start, size(packed), size(n));
        if (made != size(n)) damaged(name, "的内容不对");
        at += packed;
    }
    if (at != in.size()) damaged(name, "的内容不对");
    return out;
}

std::string headerOf(SealedKind kind, const std::string& device, std::uint64_t sequence,
                     const KeyParameters& p, const std::string& nonce, std::uint64_t length) {
    std::string h(kMagic, sizeof kMagic);
    putLittle(h, kFormatVersion, 2);
    h += static_cast<char>(kind);
    h += '\0';
    h += static_cast<char>(p.log2N);
    h += static_cast<char>(p.r);
    h += static_cast<char>(p.p);
    h += '\0';
    h.append(reinterpret_cast<const char*>(p.salt.data()), p.salt.size());
    h += deviceBytes(device);
    putLittle(h, sequence, 8);
    h += nonce;
    putLittle(h, length, 8);
    return h;
}

std::string sealed(const std::string& plain, SealedKind kind, const std::string& device,
                   std::uint64_t sequence, const SyncKey& key) {
    std::string nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), size(kNonceSize)) != 1)
        throw std::runtime_error("no random numbers for the nonce");
    std::string out = headerOf(kind, device, sequence, key.parameters(), nonce, plain.size());
    const Cipher c = newCipher();
    int n = 0;
    if (EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, size(kNonceSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(c.get(), nullptr, nullptr, key.bytes().data(),
                           reinterpret_cast<const unsigned char*>(nonce.data())) != 1 ||
        EVP_EncryptUpdate(c.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(out.data()),
                          size(out.size())) != 1)
        throw std::runtime_error("AES-GCM could not start");
    const std::size_t at = out.size();
    out.resize(at + plain.size() + kTagSize);
    auto* dst = reinterpret_cast<unsigned char*>(out.data() + at);
    std::size_t done = 0;
    // The engine takes at most INT_MAX bytes a call.
    while (done < plain.size()) {
        const std::size_t part = std::min<std::size_t>(plain.size() - done, 1 << 30);
        if (EVP_EncryptUpdate(c.get(), dst + done, &n,
                              reinterpret_cast<const unsigned char*>(plain.data() + done),
                              size(part)) != 1)
            throw std::runtime_error("AES-GCM failed");
        done += static_cast<std::size_t>(n);
    }
    if (EVP_EncryptFinal_ex(c.get(), dst + done, &n) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, size(kTagSize), dst + plain.size()) != 1)
        throw std::runtime_error("AES-GCM could not finish");
    out += checksumOf(out, out.size());
    return out;
}

// The plain contents of a whole file, or nothing when the key is not its key.
bool opened(const std::string& bytes, const SyncKey& key, std::string& plain) {
    const std::uint64_t length = getLittle(bytes, kHeaderSize - 8, 8);
    const std::string nonce = bytes.substr(kHeaderSize - 8 - kNonceSize, kNonceSize);
    const Cipher c = newCipher();
    int n = 0;
    if (EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, size(kNonceSize), nullptr) != 1 ||
        EVP_DecryptInit_ex(c.get(), nullptr, nullptr, key.bytes().data(),
                           reinterpret_cast<const unsigned char*>(nonce.data())) != 1 ||
        EVP_DecryptUpdate(c.get(), nullptr, &n,
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          size(kHeaderSize)) != 1)
        throw std::runtime_error("AES-GCM could not start");
    plain.assign(length, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(plain.data());
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data() + kHeaderSize);
    std::size_t done = 0;
    while (done < length) {
        const std::size_t part = std::min<std::size_t>(length - done, 1 << 30);
        if (EVP_DecryptUpdate(c.get(), dst + done, &n, src + done, size(part)) != 1) return false;
        done += static_cast<std::size_t>(n);
    }
    std::string tag = bytes.substr(kHeaderSize + length, kTagSize);
    if (EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, size(kTagSize), tag.data()) != 1)
        return false;
    return EVP_DecryptFinal_ex(c.get(), dst + done, &n) == 1;
}

}  // namespace

KeyParameters newKeyParameters(int log2N) {
    KeyParameters p;
    p.log2N = log2N;
    if (RAND_bytes(p.salt.data(), size(p.salt.size())) != 1)
        throw std::runtime_error("no random numbers for the salt");
    return p;
}

SyncKey::SyncKey(const std::string& password, const KeyParameters& parameters)
    : parameters_(parameters) {
    const std::uint64_t n = 1ull << parameters.log2N;
    const std::uint64_t memory = 128ull * static_cast<std::uint64_t>(parameters.r) *
                                 static_cast<std::uint64_t>(parameters.p + 2) * n;
    if (EVP_PBE_scrypt(password.data(), password.size(), parameters.salt.data(),
                       parameters.salt.size(), n, static_cast<std::uint64_t>(parameters.r),
                       static_cast<std::uint64_t>(parameters.p), memory + (1 << 20), bytes_.data(),
                       bytes_.size()) != 1)
        throw SyncError(SyncProblem::Local, "无法从同步密码得出密钥 (内存不足?)");
}

SyncKey::~SyncKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::string seal(const std::string& contents, SealedKind kind, const std::string& device,
                 std::uint64_t sequence, const SyncKey& key) {
    return sealed(compressed(contents), kind, device, sequence, key);
}

SealedHeader readHeader(const std::string& bytes, const std::string& name) {
    const std::size_t start = std::min(bytes.size(), sizeof kMagic);
    if (std::memcmp(bytes.data(), kMagic, start) != 0) damaged(name, "不是本程序的同步文件");
    if (bytes.size() < 10) damaged(name, "不完整");
    const auto version = static_cast<int>(getLittle(bytes, 8, 2));
    if (version > kFormatVersion)
        throw SyncError(SyncProblem::NewerVersion,
                        "同步文件 " + name + " 由更新版本的程序写成 (格式 " +
                            std::to_string(version) + "), 请先更新本程序");
    if (version < 1) damaged(name, "不是本程序的同步文件");
    if (bytes.size() < kHeaderSize + kTagSize + kChecksumSize) damaged(name, "不完整");
    const std::uint64_t length = getLittle(bytes, kHeaderSize - 8, 8);
    if (length > bytes.size() || bytes.size() - kHeaderSize - kTagSize - kChecksumSize < length)
        damaged(name, "不完整");
    if (bytes.size() != kHeaderSize + length + kTagSize + kChecksumSize) damaged(name, "已损坏");
    if (checksumOf(bytes, bytes.size() - kChecksumSize) !=
        bytes.substr(bytes.size() - kChecksumSize))
        damaged(name, "已损坏");
    SealedHeader h;
    const auto kind = static_cast<std::uint8_t>(bytes[10]);
    if (kind < 1 || kind > 3) damaged(name, "已损坏");
    h.kind = static_cast<SealedKind>(kind);
    h.parameters.log2N = static_cast<unsigned char>(bytes[12]);
    h.parameters.r = static_cast<unsigned char>(bytes[13]);
    h.parameters.p = static_cast<unsigned char>(bytes[14]);
    if (h.parameters.log2N < 10 || h.parameters.log2N > 22 || h.parameters.r < 1 ||
        h.parameters.r > 32 || h.parameters.p < 1 || h.parameters.p > 16)
        damaged(name, "已损坏");
    std::memcpy(h.parameters.salt.data(), bytes.data() + 16, h.parameters.salt.size());
    h.device = deviceHex(bytes, 32);
    h.sequence = getLittle(bytes, 48, 8);
    return h;
}

std::string unseal(const std::string& bytes, const SyncKey& key, const std::string& name) {
    if (!(readHeader(bytes, name).parameters == key.parameters()))
        throw std::logic_error("a key of other parameters");
    std::string plain;
    if (!opened(bytes, key, plain))
        throw SyncError(SyncProblem::WrongPassword,
                        "同步密码不对: 同步文件 " + name + " 是用另一个同步密码写的");
    return decompressed(plain, name);
}

std::string makeKeyFile(const SyncKey& key) {
    return sealed(kKeyCheck, SealedKind::Key, {}, 0, key);
}

void checkKeyFile(const std::string& bytes, const SyncKey& key, const std::string& name) {
    if (readHeader(bytes, name).kind != SealedKind::Key) damaged(name, "不是同步密钥文件");
    std::string plain;
    if (!opened(bytes, key, plain) || plain != kKeyCheck)
        throw SyncError(SyncProblem::WrongPassword, "同步密码不对, 无法读取这个同步位置的文件");
}

}  // namespace sitesync
