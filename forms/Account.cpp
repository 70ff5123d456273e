#include "forms/Account.h"

#include <QLineEdit>

#include "forms/Unit_sites.h"
#include "platform/Ansi.h"
#include "platform/Messages.h"
#include "store/Digest.h"

namespace forms {

std::string passwordDigest(const TForm_sites& sites, const QString& password) {
    const store::InstallSettings& s = sites.installSettings();
    return store::jiami(platform::ansiBytes(password.toStdString()), s.digestKey, s.digestAlphabet);
}

bool passwordMatches(const TForm_sites& sites, const QString& password) {
    return passwordDigest(sites, password) == sites.ADOTable_yhb.text("密码");
}

bool checkTypedPassword(const TForm_sites& sites, QLineEdit* edit) {
    if (passwordMatches(sites, edit->text())) return true;
    platform::showInfo(QStringLiteral("密码错误,请重新输入!"));
    edit->clear();
    edit->setFocus();
    return false;
}

void writeAccountField(TForm_sites& sites, const std::string& field, const std::string& value) {
    store::Table& account = sites.ADOTable_yhb;
    account.edit();
    try {
        account.setField(field, store::Value(value));
        account.post();
    } catch (...) {
        account.cancel();
        throw;
    }
}

}  // namespace forms
