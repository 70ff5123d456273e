#pragma once

#include <QString>
#include <string>

class QLineEdit;

namespace store {
class Table;
struct InstallSettings;
}  // namespace store

namespace forms {

// The account record with the installation's digest settings: the checks
// the sign-in dialog shares with the dialogs that change the account.
class Account {
  public:
    Account(store::Table& account, const store::InstallSettings& settings)
        : account_(account), settings_(settings) {}

    // The digest of a typed password, made with the installation's key and
    // alphabet from the text's bytes in the ANSI code page.
    std::string digest(const QString& password) const;

    // Whether the typed password digests to the account's stored 密码,
    // compared as exact text. Throws when the account cannot be read.
    bool matches(const QString& password) const;

    // Checks the password typed into the edit. A wrong one is told to the
    // user with "密码错误,请重新输入!", and the edit is cleared and given the focus.
    bool checkTyped(QLineEdit* edit) const;

    // Sets one field of the account record and commits it. A rejected commit
    // drops the edit, so that the record keeps what is stored, and throws on.
    void write(const std::string& field, const std::string& value);

  private:
    store::Table& account_;
    const store::InstallSettings& settings_;
};

}  // namespace forms
