#pragma once

#include <string>

namespace store {

// The settings of one installation, kept in a small owner-readable file
// beside the executable: the database password, the key and alphabet of the
// password digest, and the maker's contact data.
struct InstallSettings {
    std::string databasePassword;  // 18 lowercase letters
    std::string digestKey;         // 21 lowercase letters
    std::string digestAlphabet;    // the 10 digits and 52 letters, each once
    std::string homepage;          // host name only
    std::string email;
    std::string telephone;

    // Reads and checks the file; any fault is an error naming the file.
    static InstallSettings load(const std::string& path);
    // Writes the file readable by its owner only; refuses to overwrite.
    void save(const std::string& path) const;
    // New random password, key and alphabet, and the default contact data.
    static InstallSettings generate();
    // Base path + "ini".
    static std::string pathFor(const std::string& basePath) { return basePath + "ini"; }
};

}  // namespace store
