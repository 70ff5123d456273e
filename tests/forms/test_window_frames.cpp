#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <ostream>

#include "app/Application.h"
#include "bound/DBGrid.h"
#include "forms/Unit_dl.h"
#include "forms/Unit_fz.h"
#include "forms/Unit_gy.h"
#include "forms/Unit_sites.h"
#include "forms/Unit_xgmm.h"
#include "forms/Unit_xgyhm.h"
#include "store/Connection.h"
#include "tests/support/TempDataFile.h"

namespace {

// Each dialog's caption exactly as designed, and the title-bar buttons it
// asks the window manager for: a fixed border, no minimise or maximise
// button, a close box only where the dialog has one.
struct FrameCase {
    const char* name;
    const char* caption;
    bool closeBox;
    std::function<std::unique_ptr<QDialog>(TForm_sites&)> make;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class DialogFrames : public ::testing::TestWithParam<FrameCase> {
  protected:
    TempDataFile file{"tester", "secret"};
    TForm_sites main{QString::fromStdString(file.basePath()), file.settings()};
};

TEST_P(DialogFrames, HaveTheirCaptionAndOnlyTheirButtons) {
    const FrameCase& c = GetParam();
    main.FormCreate();
    const std::unique_ptr<QDialog> dialog = c.make(main);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.caption));
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.closeBox);
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogFrames,
    ::testing::Values(FrameCase{"SignIn", "登录", false,
                                [](TForm_sites& m) {
                                    return std::unique_ptr<QDialog>(TForm_dl::start(m));
                                }},
                      FrameCase{"ChangeUserName", "修改用户名", false,
                                [](TForm_sites& m) { return std::make_unique<TForm_xgyhm>(m); }},
                      FrameCase{"ChangePassword", "修改密码", false,
                                [](TForm_sites& m) { return std::make_unique<TForm_xgmm>(m); }},
                      FrameCase{"GroupEditor", "分组", true,
                                [](TForm_sites& m) { return std::make_unique<TForm_fz>(m); }},
                      FrameCase{"About", "关于", true,
                                [](TForm_sites& m) { return std::make_unique<TForm_gy>(m); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The application gives windows no display name of its own, which the
// platform would append to every caption ("登录 — 青梧网站收藏 2.0").
TEST(ApplicationSetUp, LeavesCaptionsAsTheWindowsGiveThem) {
    app::Application::configure();
    EXPECT_EQ(QApplication::applicationName(), app::Application::title());
    QApplication::setApplicationName(QStringLiteral("another"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("another"));
}

// Qt's own buttons and dialogs speak Chinese like the rest of the program.
TEST(ApplicationSetUp, QtsOwnDialogsSpeakChinese) {
    ASSERT_TRUE(app::Application::installQtTranslations());
    QMessageBox box(QMessageBox::Question, QStringLiteral("信息"), QStringLiteral("删除记录吗?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    for (const QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Cancel}) {
        const QString text = box.button(b)->text().remove(QLatin1Char('&'));
        EXPECT_NE(text, QStringLiteral("OK"));
        EXPECT_NE(text, QStringLiteral("Cancel"));
        EXPECT_GT(text.front().unicode(), 0x2e7f) << text.toStdString();  // a CJK character
    }

    QFontDialog fonts;
    QStringList labels;
    for (const QLabel* l : fonts.findChildren<QLabel*>())
        if (!l->text().isEmpty()) labels << l->text().remove(QLatin1Char('&'));
    ASSERT_FALSE(labels.isEmpty());
    for (const char* english : {"Font", "Font style", "Size", "Sample", "Effects"})
        EXPECT_FALSE(labels.contains(QString::fromLatin1(english))) << english;
}

// Keep-on-top saved as true neither moves the window at start nor when it is
// toggled; the saved position comes back exactly.
TEST(KeepOnTopWindow, TheSavedPositionRoundTripsWithTheOptionOn) {
    TempDataFile file;
    {
        store::Connection c;
        c.setConnectionString(file.connectionString());
        c.open();
        c.execute("UPDATE 初始化 SET 最前面 = 1, Left = 100, Top = 120");
    }
    for (int start = 0; start < 3; ++start) {
        TForm_sites w(QString::fromStdString(file.basePath()), file.settings());
        w.FormCreate();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(w.pos(), QPoint(100, 120)) << "start " << start;
        w.close();
        EXPECT_EQ(w.ADOConnection_sites.scalar("SELECT Left || ',' || Top FROM 初始化").asText(),
                  "100,120")
            << "start " << start;
    }
}

TEST(GroupEditorAdd, TheNewRowsNameTakesWhatIsTypedAtOnce) {
    TempDataFile file;
    TForm_sites main(QString::fromStdString(file.basePath()), file.settings());
    main.FormCreate();
    TForm_fz editor(main);
    editor.DBGrid_fz->setDataSource(main.DataSource_fz);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    QTest::mouseClick(editor.Button_zj, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), editor.DBGrid_fz);
    EXPECT_EQ(editor.DBGrid_fz->currentIndex().row(), 1);
    // Keys go where the focus is: the first opens the cell editor.
    for (const char c : std::string("Linux")) QTest::keyClick(QApplication::focusWidget(), c);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::mouseClick(editor.Button_fh, Qt::LeftButton);
    EXPECT_EQ(main.ADOConnection_sites.scalar("SELECT 分组 FROM 分组 WHERE fz = 1").asText(),
              "Linux");
}

}  // namespace
