/*
 * Checks a typed password by digesting it and comparing the result with the account's stored
 * digest, and writes single fields of that record. The table and settings are held by reference,
 * so they must outlive the object.
 */
#include "forms/Account.h"

#include <QLineEdit>

#include "platform/Ansi.h"
#include "platform/Messages.h"
#include "store/Digest.h"
#include "store/InstallSettings.h"
#include "store/Schema.h"
#include "store/Table.h"

namespace forms {

std::string Account::digest(const QString& password) const {
    return store::jiami(platform::ansiBytes(password.toStdString()), settings_.digestKey,
                        settings_.digestAlphabet);
}

bool Account::matches(const QString& password) const {
    return digest(password) == account_.text(store::names::kPassword);
}

bool Account::checkTyped(QLineEdit* edit) const {
    if (matches(edit->text())) return true;
    platform::showInfo(QStringLiteral("密码错误,请重新输入!"));
    edit->clear();
    edit->setFocus();
    return false;
}

void Account::write(const std::string& field, const std::string& value) {
    account_.edit();
    // edit() stays outside the try: if it throws, cancel() does not run. A throw from setField()
    // or post() ends the edit first.
    try {
        account_.setField(field, store::Value(value));
        account_.post();
    } catch (...) {
        account_.cancel();
        throw;
    }
}

}  // namespace forms
