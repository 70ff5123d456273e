#pragma once

#include <QString>
#include <string>

class QLineEdit;
class TForm_sites;

// The account checks the sign-in dialog shares with the dialogs that change the account.
namespace forms {

// The digest of a typed password, made with the installation's key and
// alphabet from the text's bytes in the ANSI code page.
std::string passwordDigest(const TForm_sites& sites, const QString& password);

// Whether the typed password digests to the account's stored 密码, compared
// as exact text. Throws when the account cannot be read.
bool passwordMatches(const TForm_sites& sites, const QString& password);

// Checks the password typed into the edit. A wrong one is told to the user
// with "密码错误,请重新输入!", and the edit is cleared and given the focus.
bool checkTypedPassword(const TForm_sites& sites, QLineEdit* edit);

// Sets one field of the account record and commits it. A rejected commit
// drops the edit, so that the record keeps what is stored, and throws on.
void writeAccountField(TForm_sites& sites, const std::string& field, const std::string& value);

}  // namespace forms
