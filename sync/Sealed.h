#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sitesync {

// The files the sync writes into a place, sealed so that the place (a
// server, a sync tool) learns nothing of the collection: compressed (lz4),
// then encrypted and authenticated with AES-256-GCM under a key derived
// from the sync password (scrypt). Their header, which names the computer
// and the file's number, is authenticated with them. A checksum over the
// whole file, which needs no password, tells a damaged or cut-off file from
// a wrong password.
//
// Layout: "QWSYNC\r\n", format version (2 bytes), kind, 0, the key
// derivation's parameters (log2 N, r, p, 0), its salt (16 bytes), the
// computer (16 bytes), the file's number (8), the nonce (12), the length of
// the encrypted contents (8); the encrypted contents; the tag (16); the
// first 8 bytes of the SHA-256 of all before. Numbers are little-endian.

inline constexpr int kFormatVersion = 1;

enum class SealedKind : std::uint8_t {
    Changes = 1,  // what one computer changed since its previous file
    Full = 2,     // everything a computer knows
    Key = 3,      // the place's key file: the parameters and a check of the password
};

// How the key is derived from the sync password: scrypt with N = 2^log2N.
struct KeyParameters {
    int log2N = 15;
    int r = 8;
    int p = 1;
    std::array<std::uint8_t, 16> salt{};
    bool operator==(const KeyParameters&) const = default;
};

// Fresh parameters with a random salt; log2N lower than the default only
// where tests need a quick key.
KeyParameters newKeyParameters(int log2N = 15);

// A key derived from the sync password; it never leaves the memory of the sync.
class SyncKey {
  public:
    SyncKey(const std::string& password, const KeyParameters& parameters);
    ~SyncKey();
    SyncKey(const SyncKey&) = default;
    SyncKey& operator=(const SyncKey&) = default;
    const KeyParameters& parameters() const { return parameters_; }
    const std::array<std::uint8_t, 32>& bytes() const { return bytes_; }

  private:
    KeyParameters parameters_;
    std::array<std::uint8_t, 32> bytes_{};
};

struct SealedHeader {
    SealedKind kind = SealedKind::Changes;
    KeyParameters parameters;
    std::string device;  // 32 hexadecimal digits; empty for the key file
    std::uint64_t sequence = 0;
};

// Seals contents under the key, which gives the header's parameters.
std::string seal(const std::string& contents, SealedKind kind, const std::string& device,
                 std::uint64_t sequence, const SyncKey& key);

// Reads the header of a sealed file and checks that the file is whole.
// Throws SyncError: Damaged for a file cut short, changed or not a sync
// file at all, NewerVersion for a format this program does not know. The
// name is the file's, for the message.
SealedHeader readHeader(const std::string& bytes, const std::string& name);

// The contents of a whole sealed file (readHeader first); WrongPassword
// when the key is not the one it was sealed with.
std::string unseal(const std::string& bytes, const SyncKey& key, const std::string& name);

// The key file of a place: the parameters and a check of the password.
std::string makeKeyFile(const SyncKey& key);
// Throws SyncError WrongPassword when the key is not the place's.
void checkKeyFile(const std::string& bytes, const SyncKey& key, const std::string& name);

}  // namespace sitesync
