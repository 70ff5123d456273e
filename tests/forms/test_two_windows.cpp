#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <memory>

#include "bound/DBMemo.h"
#include "forms/Unit_sites.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"

namespace {

// Two copies of the program's main window on one data file, both on the same
// site, as when the program is started twice.
class TwoWindows : public ::testing::Test {
  protected:
    std::unique_ptr<TForm_sites> open() {
        auto w =
            std::make_unique<TForm_sites>(QString::fromStdString(file.basePath()), file.settings());
        w->FormCreate();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    void typeNotes(TForm_sites& w, const QString& text) {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.DBMemo_nr->setFocus();
        w.DBMemo_nr->moveCursor(QTextCursor::End);
        QTest::keyClicks(w.DBMemo_nr, text);
    }
    std::string storedNotes(TForm_sites& w) {
        return w.ADOConnection_sites.scalar("SELECT 内容 FROM 网站收藏 WHERE 网站 = 'a'").asText();
    }

    TempDataFile file;
    MessageLog log;
};

TEST_F(TwoWindows, TheSecondCommitTellsTheUserAndEscShowsTheStoredSite) {
    {
        const auto first = open();
        first->ADOConnection_sites.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES ('a', 'a.com', 'notes', 0)");
    }
    const auto one = open();
    const auto two = open();
    typeNotes(*one, QStringLiteral(" one"));
    QTest::mouseClick(one->Button_bc, Qt::LeftButton);
    typeNotes(*two, QStringLiteral(" two"));
    QTest::mouseClick(two->Button_bc, Qt::LeftButton);

    EXPECT_EQ(storedNotes(*one), "notes one");
    ASSERT_EQ(log.texts.size(), 1);
    EXPECT_TRUE(log.texts[0].contains(QStringLiteral("另一个窗口已经修改了这个网站")))
        << log.texts[0].toStdString();
    EXPECT_EQ(log.captions.last(), QStringLiteral("信息"));
    EXPECT_TRUE(log.errors.isEmpty());
    // What was typed stays to be copied...
    EXPECT_EQ(two->DBMemo_nr->toPlainText(), QStringLiteral("notes two"));

    // ... and Esc shows the site as the other window stored it.
    QTest::keyClick(two->DBMemo_nr, Qt::Key_Escape);
    EXPECT_EQ(two->DBMemo_nr->toPlainText(), QStringLiteral("notes one"));
    EXPECT_EQ(two->ADOTable_sites.state(), store::TableState::Browse);

    // The saved view is the last window's, without a word.
    two->close();
    one->close();
    EXPECT_EQ(log.texts.size(), 1);
    EXPECT_TRUE(log.errors.isEmpty());
}

}  // namespace
