/*
 * Tests the dialogs that change the name and the password of the stored account, by typing into
 * their fields and pressing their buttons. The fixture opens a main window on a data file with one
 * account and records the messages shown. Tests then compare the messages, the state of the dialog
 * and what the data file holds, which they read with a query of their own. Some go on to the
 * sign-in dialog to see that the next sign-in follows the change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "forms/Account.h"
#include "platform/Messages.h"
#include "forms/Unit_dl.h"
#include "forms/Unit_sites.h"
#include "forms/Unit_xgmm.h"
#include "forms/Unit_xgyhm.h"
#include "store/Connection.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"

namespace {

const QString kWrong = QStringLiteral("密码错误,请重新输入!");
const QString kMismatch = QStringLiteral("您两次输入的新密码不匹配,请重新输入!");
const QString kNameChanged = QStringLiteral("修改用户名成功!");
const QString kPasswordChanged = QStringLiteral("修改密码成功!");

// Types text key by key as a user would; the test library's own typing
// knows only Latin-1 keys.
void typeKeys(QWidget* w, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The main window opened on an account 张三 with password "旧密码", and what
// the data file itself holds for that account.
class AccountDialogs : public ::testing::Test {
  protected:
    AccountDialogs() { sites.FormCreate(); }
    // An open sign-in dialog refers to the main window; it goes first.
    ~AccountDialogs() override { delete signIn.data(); }

    std::string storedName() { return stored("用户"); }
    std::string storedDigest() { return stored("密码"); }
    std::string digestOf(const QString& password) { return sites.account().digest(password); }

    // Runs the dialog's entry point as the main window's button does; the
    // steps act on the modal dialog once its event loop runs.
    template <class Dialog>
    void runModal(const std::function<void(Dialog*)>& steps) {
        // showModalFor blocks until the dialog closes, so the steps are queued first and run from
        // the dialog's event loop. reached stays false when no dialog of the expected type became
        // modal, which turns steps that were skipped into a failure.
        bool reached = false;
        QTimer::singleShot(0, &sites, [&] {
            auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            reached = d != nullptr;
            if (d) steps(d);
            // Never leave a dialog open: the test would wait forever.
            if (auto* open = sites.findChild<Dialog*>(); open && open->isVisible()) open->reject();
        });
        Dialog::showModalFor(sites);
        EXPECT_TRUE(reached);
    }

    // The order matters: the log exists for the whole life of the window, and the window is
    // destroyed before its data file.
    MessageLog info;
    TempDataFile file{"张三", "旧密码"};
    TForm_sites sites{QString::fromStdString(file.basePath()), file.settings()};
    QPointer<TForm_dl> signIn;

    // A column name cannot be bound as a parameter, so it is joined into the query; pass only
    // fixed names. Without a WHERE, the query relies on the table holding a single account.
    std::string stored(const char* field) {
        return sites.ADOConnection_sites.scalar(std::string("SELECT ") + field + " FROM 用户表")
            .asText();
    }
};

void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

// Clears first, so the field ends up with exactly this text even after an earlier try.
void type(QLineEdit* e, const QString& text) {
    e->clear();
    typeKeys(e, text);
}

TEST_F(AccountDialogs, DesignedControls) {
    TForm_xgyhm name(sites);
    TForm_xgmm password(sites);
    EXPECT_EQ(name.windowTitle(), QStringLiteral("修改用户名"));
    EXPECT_EQ(name.size(), QSize(234, 114));
    EXPECT_EQ(password.windowTitle(), QStringLiteral("修改密码"));
    EXPECT_EQ(password.size(), QSize(244, 114));

    struct Control {
        QDialog* dialog;
        const char* name;
        QRect bounds;
        QString text;
        bool stars;
    };
    const Control controls[] = {
        {&name, "Label1", {11, 12, 54, 12}, QStringLiteral("旧用户名:"), false},
        {&name, "Label5", {11, 35, 54, 12}, QStringLiteral("新用户名:"), false},
        {&name, "Label3", {11, 59, 54, 12}, QStringLiteral("您的密码:"), false},
        {&name, "Edit_jyhm", {68, 9, 153, 20}, QStringLiteral("张三"), false},
        {&name, "Edit_xyhm", {68, 32, 153, 20}, QString(), false},
        {&name, "Edit_jmm", {68, 55, 153, 20}, QString(), true},
        {&name, "Button_dl", {68, 81, 60, 25}, QStringLiteral("确定"), false},
        {&name, "Button_qx", {134, 81, 60, 25}, QStringLiteral("取消"), false},
        {&password, "Label3", {11, 13, 42, 12}, QStringLiteral("旧密码:"), false},
        {&password, "Label2", {11, 36, 42, 12}, QStringLiteral("新密码:"), false},
        {&password, "Label4", {11, 58, 66, 12}, QStringLiteral("确认新密码:"), false},
        {&password, "Edit_jmm", {80, 9, 153, 20}, QString(), true},
        {&password, "Edit_xmm", {80, 32, 153, 20}, QString(), true},
        {&password, "Edit_qrxmm", {80, 55, 153, 20}, QString(), true},
        {&password, "Button_dl", {80, 81, 60, 25}, QStringLiteral("确定"), false},
        {&password, "Button_qx", {146, 81, 60, 25}, QStringLiteral("取消"), false},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.dialog->objectName().toStdString() + "." + c.name);
        auto* w = c.dialog->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.bounds);
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            text = e->text();
            // The password fields start empty, so two letters are added for a moment to see the
            // echo: an empty one must then show **, while the field with 张三 must show 张三ab.
            // setText works on the read-only field too, and the old text is put back afterwards.
            const QString typed = text + QStringLiteral("ab");
            e->setText(typed);
            EXPECT_EQ(e->displayText(), c.stars ? QString(typed.size(), QLatin1Char('*')) : typed);
            e->setText(text);
            // No length limit, unlike the sign-in dialog.
            EXPECT_EQ(e->maxLength(), QLineEdit().maxLength());
        }
        if (!qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(w->font().family(), QStringLiteral("宋体"));
            EXPECT_EQ(w->font().pixelSize(), 12);
        }
        EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(name.Edit_jyhm->isReadOnly());
    EXPECT_TRUE(name.Button_dl->isDefault());
    EXPECT_TRUE(password.Button_dl->isDefault());

    // Walks the focus chain from one field back to itself; the inner loop passes over widgets that
    // Tab does not stop at, such as labels. The limit of 10 names ends the walk if the chain never
    // returns to the first. Edit_jyhm is not in the expected list, so the read-only old name must
    // not be a tab stop.
    const auto tabOrder = [](QWidget* first) {
        QStringList order;
        QWidget* w = first;
        do {
            order << w->objectName();
            do w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus));
        } while (w != first && order.size() < 10);
        return order;
    };
    EXPECT_EQ(tabOrder(name.Edit_xyhm),
              QStringList({"Edit_xyhm", "Edit_jmm", "Button_dl", "Button_qx"}));
    EXPECT_EQ(tabOrder(password.Edit_jmm),
              QStringList({"Edit_jmm", "Edit_xmm", "Edit_qrxmm", "Button_dl", "Button_qx"}));
    // focusWidget also answers for a dialog that has not been shown: it gives the child that is to
    // get the focus.
    EXPECT_EQ(name.focusWidget(), name.Edit_xyhm);
    EXPECT_EQ(password.focusWidget(), password.Edit_jmm);
}

TEST_F(AccountDialogs, NameChangesOnlyWithTheRightPassword) {
    runModal<TForm_xgyhm>([&](TForm_xgyhm* d) {
        type(d->Edit_xyhm, QStringLiteral("李四"));
        // This is the beginning of the right password, so a check that compared only the typed
        // length would be caught.
        type(d->Edit_jmm, QStringLiteral("旧密"));
        click(d->Button_dl);
        EXPECT_EQ(info.take(), QStringList({kWrong}));
        EXPECT_TRUE(d->Edit_jmm->text().isEmpty());
        EXPECT_EQ(d->focusWidget(), d->Edit_jmm);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(storedName(), "张三");

        // The new name is not typed again: the failed try must have left it in its field for this
        // one to succeed.
        type(d->Edit_jmm, QStringLiteral("旧密码"));
        click(d->Button_dl);
        EXPECT_EQ(info.take(), QStringList({kNameChanged}));
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(storedName(), "李四");
    // The window's own table has to show the new name as well, without being opened again here.
    EXPECT_EQ(sites.ADOTable_yhb.text("用户"), "李四");
    EXPECT_EQ(sites.findChild<TForm_xgyhm*>(), nullptr);

    // The next sign-in shows the new name.
    signIn = TForm_dl::start(sites);
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->Edit_yhm->text(), QStringLiteral("李四"));
}

TEST_F(AccountDialogs, CancelChangesNothing) {
    runModal<TForm_xgyhm>([&](TForm_xgyhm* d) {
        type(d->Edit_xyhm, QStringLiteral("李四"));
        type(d->Edit_jmm, QStringLiteral("旧密码"));
        click(d->Button_qx);
        EXPECT_FALSE(d->isVisible());
    });
    runModal<TForm_xgmm>([&](TForm_xgmm* d) {
        type(d->Edit_jmm, QStringLiteral("旧密码"));
        type(d->Edit_xmm, QStringLiteral("新"));
        type(d->Edit_qrxmm, QStringLiteral("新"));
        // Escape is the other way out. The fields hold a change that would be allowed, so only the
        // cancelling keeps it from being stored.
        QTest::keyClick(d->Edit_qrxmm, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(info.texts.isEmpty());
    EXPECT_EQ(storedName(), "张三");
    EXPECT_EQ(storedDigest(), digestOf(QStringLiteral("旧密码")));
}

TEST_F(AccountDialogs, PasswordChangeChecksTheOldPasswordThenTheConfirmation) {
    // Shown without a modal loop, so the steps can stand in the test itself and the dialog can
    // still be examined after it closes.
    TForm_xgmm d(sites);
    d.show();
    type(d.Edit_jmm, QStringLiteral("旧密"));
    type(d.Edit_xmm, QStringLiteral("新密码"));
    type(d.Edit_qrxmm, QStringLiteral("新密码"));
    click(d.Button_dl);
    EXPECT_EQ(info.take(), QStringList({kWrong}));
    // A wrong old password empties its own field and takes the focus there; the new password stays
    // typed.
    EXPECT_TRUE(d.Edit_jmm->text().isEmpty());
    EXPECT_EQ(d.Edit_xmm->text(), QStringLiteral("新密码"));
    EXPECT_EQ(d.focusWidget(), d.Edit_jmm);

    type(d.Edit_jmm, QStringLiteral("旧密码"));
    // One differing character is enough for a mismatch. The old password is right this time, so it
    // stays, while both new fields are emptied and the first of them gets the focus.
    type(d.Edit_qrxmm, QStringLiteral("新密马"));
    click(d.Button_dl);
    EXPECT_EQ(info.take(), QStringList({kMismatch}));
    EXPECT_EQ(d.Edit_jmm->text(), QStringLiteral("旧密码"));
    EXPECT_TRUE(d.Edit_xmm->text().isEmpty());
    EXPECT_TRUE(d.Edit_qrxmm->text().isEmpty());
    EXPECT_EQ(d.focusWidget(), d.Edit_xmm);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(storedDigest(), digestOf(QStringLiteral("旧密码")));

    type(d.Edit_xmm, QStringLiteral("新密码"));
    type(d.Edit_qrxmm, QStringLiteral("新密码"));
    click(d.Button_dl);
    EXPECT_EQ(info.take(), QStringList({kPasswordChanged}));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(storedDigest(), digestOf(QStringLiteral("新密码")));
    EXPECT_TRUE(sites.account().matches(QStringLiteral("新密码")));
    EXPECT_FALSE(sites.account().matches(QStringLiteral("旧密码")));
}

// A new password, then what the next sign-in makes of typing it.
struct NewPasswordCase {
    const char* name;
    QString password;
    // True when the stored password is empty: start then returns null and the main window is
    // already showing.
    bool signInSkipped;
    bool typedPasswordAccepted;
};

void PrintTo(const NewPasswordCase& c, std::ostream* os) { *os << c.name; }

class AccountDialogsNewPassword : public AccountDialogs,
                                  public ::testing::WithParamInterface<NewPasswordCase> {};

TEST_P(AccountDialogsNewPassword, IsWhatTheNextSignInAsksFor) {
    const NewPasswordCase& c = GetParam();
    runModal<TForm_xgmm>([&](TForm_xgmm* d) {
        type(d->Edit_jmm, QStringLiteral("旧密码"));
        type(d->Edit_xmm, c.password);
        type(d->Edit_qrxmm, c.password);
        // Return in the last field has to work like a click on the default button.
        QTest::keyClick(d->Edit_qrxmm, Qt::Key_Return);
    });
    EXPECT_EQ(info.take(), QStringList({kPasswordChanged}));

    signIn = TForm_dl::start(sites);
    EXPECT_EQ(signIn == nullptr, c.signInSkipped);
    if (!signIn) {
        EXPECT_TRUE(sites.isVisible());
        // With no dialog there is nothing to type into, so typedPasswordAccepted is not consulted
        // for the empty password.
        return;
    }
    typeKeys(signIn->Edit_mm, c.password);
    click(signIn->Button_dl);
    EXPECT_EQ(sites.isVisible(), c.typedPasswordAccepted);
    EXPECT_EQ(info.take().isEmpty(), c.typedPasswordAccepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountDialogsNewPassword,
    ::testing::Values(NewPasswordCase{"empty", QString(), true, true},
                      NewPasswordCase{"chinese", QStringLiteral("新密码"), false, true},
                      NewPasswordCase{"twenty", QStringLiteral("abcdefghij0123456789"), false,
                                      true},
                      // Stored in full, but the sign-in field stops at twenty characters. The
                      // 21st still counts in the digest, where the key's first letter takes
                      // its place at sign-in; an upper-case letter differs from every key
                      // letter even modulo 62, as the digest counts.
                      NewPasswordCase{"longer_than_twenty",
                                      QStringLiteral("abcdefghij0123456789XY"), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A commit that the data file refuses leaves the account as stored and the
// dialog open, ready for another try.
struct RejectedCase {
    const char* name;
    // Opens the dialog with everything filled in for a change that is allowed.
    std::function<std::unique_ptr<QDialog>(TForm_sites&)> open;
    // Calls the handler directly instead of clicking, so that the exception reaches EXPECT_THROW
    // without passing through Qt's event handling, which does not support exceptions.
    std::function<void(QDialog*)> confirm;
    const char* field;
    QString newValue;  // the name itself, or the password whose digest is stored
    QString success;
};

void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }

class AccountDialogsRejected : public AccountDialogs,
                               public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(AccountDialogsRejected, CommitLeavesTheStoredAccount) {
    const RejectedCase& c = GetParam();
    store::Connection& db = sites.ADOConnection_sites;
    // The trigger makes each UPDATE of the account table fail with an error while reads still
    // work. It is in place before the dialog opens and is dropped below for the second try.
    db.execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON 用户表 BEGIN SELECT RAISE(ABORT, '只读'); END");
    const std::unique_ptr<QDialog> dialog = c.open(sites);

    EXPECT_THROW(c.confirm(dialog.get()), std::exception);
    EXPECT_TRUE(info.take().isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    // The failed edit must not be left pending: the table is back to browsing and shows the stored
    // name, and the account still accepts the old password.
    EXPECT_EQ(sites.ADOTable_yhb.state(), store::TableState::Browse);
    EXPECT_EQ(sites.ADOTable_yhb.text("用户"), "张三");
    EXPECT_EQ(storedName(), "张三");
    EXPECT_EQ(storedDigest(), digestOf(QStringLiteral("旧密码")));
    EXPECT_TRUE(sites.account().matches(QStringLiteral("旧密码")));

    db.execute("DROP TRIGGER refuse");
    // The same dialog is confirmed again with nothing retyped, so this also shows that the refusal
    // left its fields filled.
    c.confirm(dialog.get());
    EXPECT_EQ(info.take(), QStringList({c.success}));
    EXPECT_FALSE(dialog->isVisible());
    const std::string expected =
        std::string(c.field) == "用户" ? c.newValue.toStdString() : digestOf(c.newValue);
    EXPECT_EQ(stored(c.field), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, AccountDialogsRejected,
    ::testing::Values(
        RejectedCase{"name",
                     [](TForm_sites& s) {
                         // The dialog is handed out as a QDialog; the cast back in confirm is
                         // valid because both functions of a case name the same dialog type.
                         auto d = std::make_unique<TForm_xgyhm>(s);
                         d->show();
                         type(d->Edit_xyhm, QStringLiteral("李四"));
                         type(d->Edit_jmm, QStringLiteral("旧密码"));
                         return std::unique_ptr<QDialog>(std::move(d));
                     },
                     [](QDialog* d) { static_cast<TForm_xgyhm*>(d)->Button_dlClick(); }, "用户",
                     QStringLiteral("李四"), kNameChanged},
        RejectedCase{"password",
                     [](TForm_sites& s) {
                         auto d = std::make_unique<TForm_xgmm>(s);
                         d->show();
                         type(d->Edit_jmm, QStringLiteral("旧密码"));
                         type(d->Edit_xmm, QStringLiteral("新密码"));
                         type(d->Edit_qrxmm, QStringLiteral("新密码"));
                         return std::unique_ptr<QDialog>(std::move(d));
                     },
                     [](QDialog* d) { static_cast<TForm_xgmm*>(d)->Button_dlClick(); }, "密码",
                     QStringLiteral("新密码"), kPasswordChanged}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
