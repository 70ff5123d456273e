#pragma once

#include <QString>
#include <string>

class TForm_sites;

// The account checks the sign-in dialog shares with the dialogs that change the account.
namespace forms {

// The digest of a typed password, made with the installation's key and
// alphabet from the text's bytes in the ANSI code page.
std::string passwordDigest(const TForm_sites& sites, const QString& password);

// Whether the typed password digests to the account's stored 密码, compared
// as exact text. Throws when the account cannot be read.
bool passwordMatches(const TForm_sites& sites, const QString& password);

// Sets one field of the account record and commits it. A rejected commit
// drops the edit, so that the record keeps what is stored, and throws on.
void writeAccountField(TForm_sites& sites, const std::string& field, const std::string& value);

}  // namespace forms
