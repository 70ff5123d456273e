/*
 * Covers the step between program start and the main window: whether a password is asked for, what
 * wrong and right passwords do, and what happens when the user leaves the dialog or the account
 * cannot be read. Started builds a data file and a hidden main window, and its start() hands that
 * window to TForm_dl, which either shows it or returns a dialog. The tests type and click in the
 * dialog, then look at the messages, the windows and the count of program ends. Recorders are
 * created before the step they watch and put the earlier handler back when they go.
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
#include <ostream>
#include <string>
#include <utility>

#include "platform/Messages.h"
#include "forms/Unit_dl.h"
#include "forms/Unit_sites.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"

namespace {

const QString kWrong = QStringLiteral("密码错误,请重新输入!");

// Counts the times the sign-in dialog ends the program, for one test.
class EndLog {
  public:
    // The setter returns the handler it replaces, and the destructor puts that one back, so tests
    // do not affect each other. The handler holds a pointer to this object, which is why copying
    // is ruled out: a copy would restore the handler too early and count nothing.
    EndLog() : previous_(TForm_dl::setProgramEnder([this] { ++count; })) {}
    ~EndLog() { TForm_dl::setProgramEnder(std::move(previous_)); }
    EndLog(const EndLog&) = delete;
    EndLog& operator=(const EndLog&) = delete;

    int count = 0;

  private:
    TForm_dl::EndFn previous_;
};

// Types text key by key as a user would; the test library's own typing
// knows only Latin-1 keys.
void typeKeys(QWidget* w, const QString& text) {
    // The text travels in the event and the key code is left unknown, so characters without a key
    // of their own can be typed. Each UTF-16 unit is sent as one key event.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

store::InstallSettings withTelephone(store::InstallSettings s) {
    s.telephone = "13912345678";
    return s;
}

// A data file whose account has the given password and a main window that
// has run its opening sequence on it, still hidden as at program start.
struct Started {
    // The window is built from the path and settings of file, so file has to stay declared before
    // sites. Members are destroyed in reverse, which also keeps the file until the window is gone.
    explicit Started(const std::string& password, const std::string& user = "张三")
        : file(user, password),
          sites(QString::fromStdString(file.basePath()), withTelephone(file.settings())) {
        sites.FormCreate();
    }
    // A dialog still open refers to the main window; it goes first.
    ~Started() { delete dialog.data(); }

    // Returns null when no sign-in is needed. If the start throws, dialog stays null and the
    // destructor has nothing to delete.
    TForm_dl* start() {
        dialog = TForm_dl::start(sites);
        return dialog;
    }

    TempDataFile file;
    TForm_sites sites;
    // Becomes null by itself when the dialog is destroyed after signing in or leaving, so the
    // destructor cannot delete it twice.
    QPointer<TForm_dl> dialog;
};

// Objects given to deleteLater() normally wait for the event loop, which most of these tests do
// not run; this carries out the pending deletions at once.
void deleteClosedDialogs() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

int signInDialogs() {
    // A closed dialog stays among the top-level widgets until it is destroyed, so pending
    // deletions come first. Dialogs that are merely hidden are counted as well.
    deleteClosedDialogs();
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<TForm_dl*>(w) != nullptr;
    return n;
}

// Types after whatever the field already holds and so relies on its being empty, as it is at the
// start and after each failure. An empty password types nothing and just clicks. A successful
// sign-in may destroy the dialog, so callers do not use the pointer afterwards.
void signIn(TForm_dl* dialog, const QString& password) {
    typeKeys(dialog->Edit_mm, password);
    QTest::mouseClick(dialog->Button_dl, Qt::LeftButton);
}

TEST(SignIn, SkippedWhenTheAccountHasNoPassword) {
    MessageLog info;
    EndLog ended;
    Started s("");
    EXPECT_EQ(s.start(), nullptr);
    EXPECT_TRUE(s.sites.isVisible());
    EXPECT_EQ(signInDialogs(), 0);
    EXPECT_TRUE(info.texts.isEmpty());
    EXPECT_EQ(ended.count, 0);
}

TEST(SignIn, AskedForWhenTheAccountHasAPassword) {
    Started s("abc");
    TForm_dl* dialog = s.start();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(s.sites.isVisible());
    EXPECT_EQ(dialog->Edit_yhm->text(), QStringLiteral("张三"));
    EXPECT_TRUE(dialog->Edit_mm->text().isEmpty());
    // Asks the dialog which child has its focus, not the application, so the answer does not
    // depend on the window being active.
    EXPECT_EQ(dialog->focusWidget(), dialog->Edit_mm);
}

TEST(SignIn, DialogAsDesigned) {
    Started s("abc");
    TForm_dl* dialog = s.start();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("登录"));
    EXPECT_EQ(dialog->size(), QSize(228, 93));
    // Equal limits mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    // With CustomizeWindowHint the usual title bar buttons are not added by default; each is
    // tested to be absent.
    for (Qt::WindowType b : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                             Qt::WindowMaximizeButtonHint, Qt::WindowSystemMenuHint})
        EXPECT_FALSE(flags.testFlag(b)) << b;

    struct Control {
        const char* name;
        QRect bounds;
        QString text;
    };
    const Control controls[] = {
        {"Label1", {19, 11, 42, 12}, QStringLiteral("用户名:")},
        {"Label3", {19, 34, 30, 12}, QStringLiteral("密码:")},
        {"Edit_yhm", {63, 9, 146, 20}, QStringLiteral("张三")},
        {"Edit_mm", {63, 32, 146, 20}, QString()},
        {"Button_dl", {63, 58, 60, 25}, QStringLiteral("登录")},
        {"Button_qx", {128, 58, 60, 25}, QStringLiteral("取消")},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = dialog->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.bounds);
        EXPECT_EQ(w->font().family(), QStringLiteral("宋体"));
        EXPECT_EQ(w->font().pixelSize(), 12);
        // Label, line edit and button are unrelated types, so one cast fits and the other two
        // leave the text alone.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(dialog->Edit_yhm->isReadOnly());
    EXPECT_TRUE(dialog->Button_dl->isDefault());

    // Tab runs Edit_mm, Button_dl, Button_qx, Edit_yhm and round again.
    QWidget* w = dialog->Edit_mm;
    QStringList order;
    // The inner loop skips widgets that Tab does not stop at, such as labels. The limit of 10 ends
    // the walk if the chain never comes back to Edit_mm, so the comparison fails instead of the
    // test hanging.
    do {
        order << w->objectName();
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
    } while (w != dialog->Edit_mm && order.size() < 10);
    EXPECT_EQ(order, QStringList({"Edit_mm", "Button_dl", "Button_qx", "Edit_yhm"}));
}

TEST(SignIn, PasswordIsTypedAsStarsAndHoldsTwentyCharacters) {
    Started s("abc");
    TForm_dl* dialog = s.start();
    ASSERT_NE(dialog, nullptr);
    typeKeys(dialog->Edit_mm, QStringLiteral("密码abcdefghijklmnopqrstuvwxyz"));
    // Two Chinese characters and the letters a to r make 20; the remaining eight of the 28 typed
    // are refused.
    EXPECT_EQ(dialog->Edit_mm->text(), QStringLiteral("密码abcdefghijklmnopqr"));
    EXPECT_EQ(dialog->Edit_mm->displayText(), QString(20, QLatin1Char('*')));
}

// Which attempt of a run of wrong passwords shows which messages.
TEST(SignIn, EveryFourthWrongPasswordAddsTheContactHint) {
    MessageLog info;
    Started s("abc");
    TForm_dl* dialog = s.start();
    ASSERT_NE(dialog, nullptr);
    const QString hint =
        QStringLiteral("如果重试仍无法进入系统,请联系作者!\r\n电话:13912345678 微信同步.");
    // One entry per attempt: the hint follows the usual message at attempts 4 and 8, so the count
    // goes on after a hint has been shown.
    const QStringList expected[] = {{kWrong}, {kWrong}, {kWrong}, {kWrong, hint},
                                    {kWrong}, {kWrong}, {kWrong}, {kWrong, hint}};
    int attempt = 0;
    for (const QStringList& messages : expected) {
        SCOPED_TRACE(++attempt);
        signIn(dialog, QStringLiteral("abd"));
        EXPECT_EQ(info.take(), messages);
        // An emptied field is also what lets the next round type the password from its start.
        EXPECT_TRUE(dialog->Edit_mm->text().isEmpty());
        EXPECT_EQ(dialog->focusWidget(), dialog->Edit_mm);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(s.sites.isVisible());
    }
}

TEST(SignIn, RightPasswordAfterThreeFailuresOpensTheMainWindow) {
    MessageLog info;
    EndLog ended;
    Started s("密码1");
    TForm_dl* dialog = s.start();
    ASSERT_NE(dialog, nullptr);
    // The last of the three is empty and counts as a wrong password too. Three failures stay just
    // below the attempt that adds the hint.
    for (const QString& wrong : {QStringLiteral("密码"), QStringLiteral("密码2"), QString()})
        signIn(dialog, wrong);
    EXPECT_EQ(info.take(), QStringList({kWrong, kWrong, kWrong}));
    signIn(dialog, QStringLiteral("密码1"));
    EXPECT_TRUE(info.texts.isEmpty());
    EXPECT_TRUE(s.sites.isVisible());
    EXPECT_EQ(signInDialogs(), 0);
    EXPECT_EQ(ended.count, 0);
}

// While the main window is hidden the message boxes are the only other
// windows; closing one must not count as closing the program's last window.
// Runs in the program's event loop, where that rule applies.
TEST(SignIn, ClosingAMessageKeepsTheProgramRunning) {
    // No MessageLog is created here, because a real message box has to open and close.
    Started s("abc");
    bool boxShown = false;
    // Set by the last queued call. If closing the box ended the event loop early, that call never
    // runs and the value stays false.
    bool stillRunning = false;
    // Calls still queued when the test ends are dropped with it.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        TForm_dl* dialog = s.start();
        // Queued before signIn, which does not return while the message box is open. The call runs
        // in the box's own event loop and closes it.
        QTimer::singleShot(0, &scope, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                boxShown = true;
                box->close();
            }
        });
        signIn(dialog, QStringLiteral("abd"));
        // Had the box's closing ended the program, its request to quit comes first.
        QTimer::singleShot(0, &scope, [&stillRunning, shown = QPointer<TForm_dl>(dialog)] {
            // The guarded pointer is checked first because the dialog may have been destroyed in
            // the meantime.
            stillRunning = shown && shown->isVisible();
            QCoreApplication::quit();
        });
    });
    QCoreApplication::exec();
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(stillRunning);
}

TEST(SignIn, EnterSignsIn) {
    EndLog ended;
    Started s("abc");
    TForm_dl* dialog = s.start();
    ASSERT_NE(dialog, nullptr);
    typeKeys(dialog->Edit_mm, QStringLiteral("abc"));
    QTest::keyClick(dialog->Edit_mm, Qt::Key_Return);
    EXPECT_TRUE(s.sites.isVisible());
    EXPECT_EQ(signInDialogs(), 0);
    // The dialog closes after a sign-in as well, but that must not be taken for leaving the
    // program.
    EXPECT_EQ(ended.count, 0);
}

// Every way out of the dialog that does not sign in ends the program.
struct LeaveCase {
    const char* name;
    std::function<void(TForm_dl*)> leave;
};

// Makes a failure print the name of the case rather than the raw bytes of the struct.
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class SignInLeft : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(SignInLeft, EndsTheProgram) {
    MessageLog info;
    EndLog ended;
    Started s("abc");
    TForm_dl* dialog = s.start();
    ASSERT_NE(dialog, nullptr);
    // The right password stands in the field, so a way out that signed in by mistake would show
    // the main window.
    typeKeys(dialog->Edit_mm, QStringLiteral("abc"));
    GetParam().leave(dialog);
    // Exactly one: a way out that passes through several handlers, such as a button that also
    // closes the dialog, must not end the program twice.
    EXPECT_EQ(ended.count, 1);
    EXPECT_FALSE(s.sites.isVisible());
    EXPECT_TRUE(info.texts.isEmpty());
    EXPECT_EQ(signInDialogs(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SignInLeft,
    ::testing::Values(
        LeaveCase{"cancel button",
                  [](TForm_dl* d) { QTest::mouseClick(d->Button_qx, Qt::LeftButton); }},
        LeaveCase{"escape key", [](TForm_dl* d) { QTest::keyClick(d->Edit_mm, Qt::Key_Escape); }},
        LeaveCase{"close command", [](TForm_dl* d) { d->close(); }}),
    [](const auto& info) {
        // Test names may not contain spaces, so "cancel button" becomes "cancel_button".
        std::string n = info.param.name;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

// When the account cannot be read the caller is told and nothing is shown.
TEST(SignIn, UnreadableAccountShowsNothing) {
    // The account is made unreadable at two levels: its table closed while the connection stays
    // open, and the whole connection closed.
    const std::function<void(TForm_sites&)> spoil[] = {
        [](TForm_sites& w) { w.ADOTable_yhb.close(); },
        [](TForm_sites& w) { w.ADOConnection_sites.close(); },
    };
    for (const auto& makeUnreadable : spoil) {
        EndLog ended;
        Started s("abc");
        makeUnreadable(s.sites);
        // The exception goes to the caller, and the program ender is not called on its way.
        EXPECT_THROW(s.start(), std::exception);
        EXPECT_FALSE(s.sites.isVisible());
        EXPECT_EQ(signInDialogs(), 0);
        EXPECT_EQ(ended.count, 0);
    }
}

TEST(SignIn, StoreThatNeverOpenedShowsNothing) {
    TempDataFile file("张三", "abc");
    // A wrong database password: the opening sequence fails at its first step.
    store::InstallSettings settings = file.settings();
    settings.databasePassword = "notthepasswordxxxx";
    // Built by hand, since the constructor of Started runs FormCreate and would throw before there
    // was anything to test.
    TForm_sites sites(QString::fromStdString(file.basePath()), settings);
    EXPECT_THROW(sites.FormCreate(), std::exception);
    EXPECT_THROW(TForm_dl::start(sites), std::exception);
    EXPECT_FALSE(sites.isVisible());
    EXPECT_EQ(signInDialogs(), 0);
}

}  // namespace
