/*
 * Compacts the data file from within the open window and checks that the user's place survives:
 * group, filter, sort, current record and notes typed but not yet saved. The fixture sets up such
 * a place, and each test records it as a ViewState, runs Button_ysClick and compares. One test
 * lets the compaction succeed, one makes it fail on a leftover temporary file, and the held cases
 * pause it half way to see that the window still responds and can cancel. Each also looks at the
 * file on disk, through its size, its bytes or a second connection.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bound/DBGrid.h"
#include "bound/DBLookupComboBox.h"
#include "bound/DBMemo.h"
#include "forms/SitesCompaction.h"
#include "forms/Unit_sites.h"
#include "store/Compaction.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "tests/support/Controls.h"
#include "tests/support/FillDataFile.h"
#include "tests/support/Gate.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"
#include "tools/SiteGenerator.h"

namespace fs = std::filesystem;

namespace {

// What the user sees of the view: group, filter, sort, current record.
struct ViewState {
    QString group;
    std::string filter, sort;
    int recNo;
    std::int64_t rowid;
    // Compares position and rowid both, so another site at the same position does not pass as the
    // same view.
    bool operator==(const ViewState&) const = default;
};

void PrintTo(const ViewState& v, std::ostream* os) {
    *os << v.group.toStdString() << " / " << v.filter << " / " << v.sort << " / record " << v.recNo
        << " (rowid " << v.rowid << ")";
}

ViewState viewOf(TForm_sites& w) {
    return {w.DBLookupComboBox_fz->currentText(), w.ADOTable_sites.filterText(),
            w.ADOTable_sites.sort(), w.ADOTable_sites.recNo(), w.ADOTable_sites.currentRowid()};
}

// A window on a data file of generated sites in five groups, with a group
// chosen, the sort turned round, a record in the middle current and notes
// typed into it but not committed.
class SitesCompactionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fillDataFile(f, [](store::Connection& c) {
            tools::fillSites(c, 1500, 5, 11);
            // Removing every site whose rowid divides by 3 frees space in the file, without which
            // it might not shrink. It also leaves gaps in the rowids, so a copy that numbered the
            // rows afresh would be noticed.
            c.execute("DELETE FROM 网站收藏 WHERE rowid % 3 = 0");
        });
        w = std::make_unique<TForm_sites>(QString::fromStdString(f.basePath()), f.settings());
        w->FormCreate();
        w->show();
        ASSERT_NO_FATAL_FAILURE(chooseEntry(w->DBLookupComboBox_fz, QStringLiteral("分组3")));
        ASSERT_NO_FATAL_FAILURE(clickColumnTitle(w->DBGrid_bg, 0));
        w->ADOTable_sites.first();
        // From record 1, 17 steps lead to record 18, well inside the group, so a view reset to its
        // first record cannot pass.
        w->ADOTable_sites.moveBy(17);
        ASSERT_EQ(w->ADOTable_sites.sort(), "网站 DESC");
        ASSERT_EQ(w->ADOTable_sites.recNo(), 18);
        // Read before typing. The keys then go in at the start of the memo, so the expected notes
        // are "typed in " followed by this text.
        notesBefore = w->ADOTable_sites.text("内容");
        QTest::keyClicks(w->DBMemo_nr, QStringLiteral("typed in "));
        ASSERT_TRUE(w->ADOTable_sites.modified());
    }

    // Has to be the name the window itself gives the temporary file, since one test plants a file
    // there and others check that it is gone.
    std::string temp() const { return f.basePath() + "da_"; }

    // Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string.
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every site and group as stored, read through a connection of its own.
    std::vector<std::string> storedRows() const {
        // Sees committed data alone, so notes that are merely typed do not appear until the window
        // has saved them.
        store::Connection c;
        c.setConnectionString(f.connectionString());
        c.open();
        std::vector<std::string> rows;
        // The fixed order makes two calls comparable line by line. The rowid comes first in each
        // line, which lets a caller find a site by its beginning.
        for (const char* sql : {"SELECT rowid, 网站, 网址, 内容, 分组 FROM 网站收藏 ORDER BY rowid",
                                "SELECT rowid, fz, 分组 FROM 分组 ORDER BY rowid"}) {
            store::Statement st(c, sql);
            while (st.step()) {
                std::string row;
                for (int i = 0; i < st.columnCount(); ++i) row += st.column(i).asText() + "|";
                rows.push_back(row);
            }
        }
        return rows;
    }

    TempDataFile f;
    std::unique_ptr<TForm_sites> w;
    std::string notesBefore;
};

TEST_F(SitesCompactionTest, KeepsGroupSortCurrentRecordAndTheTypedNotes) {
    const ViewState before = viewOf(*w);
    const auto sizeBefore = fs::file_size(f.dataPath());

    w->Button_ysClick();

    EXPECT_EQ(viewOf(*w), before);
    EXPECT_EQ(w->ADOTable_sites.text("内容"), "typed in " + notesBefore);
    EXPECT_EQ(w->DBMemo_nr->toPlainText().toStdString(), "typed in " + notesBefore);
    EXPECT_FALSE(fs::exists(temp()));
    EXPECT_LT(fs::file_size(f.dataPath()), sizeBefore);
}

TEST_F(SitesCompactionTest, ALeftoverTempFileFailsAndTheWindowGoesOnWithTheFileAsItWas) {
    // The stream is a temporary object and closes at the end of the statement, so the text is on
    // disk before the compaction starts.
    std::ofstream(temp()) << "left over";
    const ViewState before = viewOf(*w);
    // The stored rows as they must be afterwards: only the typed notes are new.
    std::vector<std::string> expected = storedRows();
    // The separator belongs to the search text: for rowid 12 it is "12|", which does not match the
    // line of rowid 120.
    const std::string current = std::to_string(before.rowid) + "|";
    for (std::string& row : expected)
        if (row.rfind(current, 0) == 0)
            row.replace(row.find(notesBefore), notesBefore.size(), "typed in " + notesBefore);

    std::string error;
    try {
        // Called directly instead of by a mouse click, so that the exception comes straight back
        // to this test.
        w->Button_ysClick();
    } catch (const store::StoreError& e) {
        error = e.what();
    }

    EXPECT_NE(error.find("已经存在"), std::string::npos) << error;
    // The message is meant for the user and must not give away the password of the data file.
    EXPECT_EQ(error.find(f.settings().databasePassword), std::string::npos);
    EXPECT_EQ(bytesOf(temp()), "left over");
    EXPECT_TRUE(w->ADOConnection_sites.connected());
    // The compaction needs the file to itself, so the window closes its tables for it; after a
    // failure each of them must be open again.
    for (const store::Table* t : {&w->ADOTable_yhb, &w->ADOTable_chshh, &w->ADOTable_sites,
                                  &w->ADOTable_fz, &w->ADOTable_zhdfz})
        EXPECT_TRUE(t->active()) << t->objectName();
    EXPECT_EQ(viewOf(*w), before);
    EXPECT_EQ(w->ADOTable_sites.text("内容"), "typed in " + notesBefore);
    EXPECT_EQ(storedRows(), expected);

    const int count = w->ADOTable_sites.recordCount();
    // Adding a site shows that the file can be written again, in the window's view and on disk.
    QTest::mouseClick(w->Button_zj, Qt::LeftButton);
    EXPECT_EQ(w->ADOTable_sites.recordCount(), count + 1);
    EXPECT_EQ(storedRows().size(), expected.size() + 1);
}

// The compaction is held at a gate in the middle of its copy; meanwhile the
// window's timers run. Then it goes on, or the user cancels it in the
// progress dialog, which leaves the data file byte for byte as the window
// left it and the window's view as it was.
struct HeldCase {
    const char* name;
    bool cancel;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldCompaction : public SitesCompactionTest,
                       public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldCompaction, KeepsTheWindowResponsive) {
    Gate gate;
    w->setCompactor([&gate](const std::string& data, const std::string& temp,
                            const std::string& password, const std::function<bool()>& goOn) {
        // Wraps the real compaction. Each time it asks whether to go on it first passes the gate,
        // then hands back the window's own answer, which is how a cancel reaches the copy.
        store::compactInPlace(data, temp, password, [&] {
            gate.pass();
            return goOn();
        });
    });
    const ViewState before = viewOf(*w);
    const auto sizeBefore = fs::file_size(f.dataPath());
    MessageLog messages;
    int ticksWhileHeld = 0;
    std::string bytesWhileHeld;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!gate.reached()) return;
        // Taken at the first tick under the gate, when the window has already saved the typed
        // notes. Bytes read before the click would lack them and differ even after a proper
        // cancel.
        if (++ticksWhileHeld == 1) bytesWhileHeld = bytesOf(f.dataPath());
        if (!GetParam().cancel) {
            gate.open();
            return;
        }
        auto* dialog = w->findChild<QProgressDialog*>();
        // The progress dialog may appear later than the gate is reached, so the timer keeps trying
        // until there is something to click.
        if (!dialog || !dialog->isVisible()) return;
        // The click has to come before the gate opens. The other way round, the copy could be
        // finished before the cancel was noticed.
        dialog->findChild<QPushButton*>()->click();
        gate.open();
    });
    tick.start(5);

    // Returns when the compaction is over; the timer above fires inside this call, from the events
    // the window handles meanwhile.
    w->Button_ysClick();
    tick.stop();

    EXPECT_GT(ticksWhileHeld, 0);
    EXPECT_EQ(viewOf(*w), before);
    EXPECT_EQ(w->ADOTable_sites.text("内容"), "typed in " + notesBefore);
    EXPECT_FALSE(fs::exists(temp()));
    // The dialog must be destroyed, not just hidden, or each compaction would leave one behind in
    // the window.
    EXPECT_EQ(w->findChild<QProgressDialog*>(), nullptr);
    if (GetParam().cancel) {
        EXPECT_EQ(messages.take(), QStringList{QStringLiteral("压缩已取消, 数据文件没有改变。")});
        EXPECT_EQ(bytesOf(f.dataPath()), bytesWhileHeld) << "the data file was touched";
    } else {
        EXPECT_TRUE(messages.take().isEmpty());
        EXPECT_LT(fs::file_size(f.dataPath()), sizeBefore);
    }
    // The window works on the file as before.
    const int count = w->ADOTable_sites.recordCount();
    QTest::mouseClick(w->Button_zj, Qt::LeftButton);
    EXPECT_EQ(w->ADOTable_sites.recordCount(), count + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldCompaction,
                         ::testing::Values(HeldCase{"GoesOn", false}, HeldCase{"Cancelled", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
