#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bound/DBLookupComboBox.h"
#include "bound/DBMemo.h"
#include "forms/AddressHint.h"
#include "forms/BackgroundWork.h"
#include "forms/DuplicateRows.h"
#include "forms/Unit_cf.h"
#include "forms/Unit_hb.h"
#include "forms/Unit_jc.h"
#include "platform/UrlOpener.h"
#include "store/Connection.h"
#include "tests/forms/SitesWindowFixture.h"
#include "tests/health/LocalHttpServer.h"
#include "tests/support/Gate.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Typing.h"

namespace {

using Names = std::vector<std::string>;

// Holds the first piece of work run in the background at a gate, which a
// timer of the window opens: it can only if the window's event loop runs
// while the work waits on its own thread.
class HeldWork {
  public:
    explicit HeldWork(QWidget& window) {
        forms::setBeforeBackgroundWork([this] { gate_.pass(); });
        clock_.start();
        QObject::connect(&tick_, &QTimer::timeout, &window, [this] {
            if (!gate_.reached() && clock_.elapsed() < 10000) return;
            firedWhileHeld_ = gate_.reached();
            tick_.stop();
            gate_.open();
        });
        tick_.start(5);
    }
    ~HeldWork() {
        forms::setBeforeBackgroundWork({});
        gate_.open();
    }
    HeldWork(const HeldWork&) = delete;
    HeldWork& operator=(const HeldWork&) = delete;
    bool firedWhileHeld() const { return firedWhileHeld_; }

  private:
    Gate gate_;
    QTimer tick_;
    QElapsedTimer clock_;
    bool firedWhileHeld_ = false;
};

class HealthDialogs : public ::testing::Test, public SitesWindowFixture {
  protected:
    // The site is added between two openings, so the window the tests work with starts on data
    // that already holds the duplicate. The window has to be exposed before the tests send it
    // clicks and keys.
    void SetUp() override {
        // The same site as sina (fz 1), filed under 工具 with another spelling.
        openWindow();
        // The notes have two lines on purpose: the duplicates list is expected to show only the
        // first, 门户. The last argument is the group number, 2 for 工具.
        addSite("新浪首页", "https://Sina.com/", "门户\n第二行", 2);
        closeWindow();
        openWindow();
        w().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
    }

    // Chooses the pop-up menu's entry; handle runs in the modal dialog it
    // opens (once it has read what it lists, on a thread of its own), which
    // is closed afterwards if handle left it open.
    template <class Dialog>
    void runDialog(QAction* entry, std::function<void(Dialog&)> handle) {
        bool ran = false;
        QTimer look;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&look, &QTimer::timeout, &w(), [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<Dialog*>(modal);
            if (!dialog) {
                if (clock.elapsed() < 20000) return;
                ADD_FAILURE() << "the dialog did not open";
                look.stop();
                if (modal) modal->close();
                return;
            }
            look.stop();
            ran = true;
            handle(*dialog);
            if (dialog->isVisible()) dialog->reject();
        });
        look.start(5);
        entry->trigger();
        EXPECT_TRUE(ran);
    }

    QAction* entry(const char* name) {
        // Looks the action up by its object name, such as "chongfu", not by its visible text.
        return w().PopupMenu_sites->findChild<QAction*>(QString::fromLatin1(name));
    }

    // The texts of a row of the list of duplicates.
    static QStringList rowTexts(TForm_cf& d, int row) {
        QStringList texts;
        for (int c = 0; c < d.rows()->columnCount(); ++c)
            texts << d.rows()->index(row, c).data().toString();
        return texts;
    }
    // The row of the site with this name; -1 for none.
    static int siteRow(TForm_cf& d, const QString& name) {
        for (int r = 0; r < d.rows()->rowCount(); ++r)
            if (d.rows()->isSite(r) && rowTexts(d, r)[0] == name) return r;
        return -1;
    }

    static void select(TForm_cf& d, const QString& name) {
        const int row = siteRow(d, name);
        ASSERT_GE(row, 0) << name.toStdString();
        d.TableView_cf->setCurrentIndex(d.rows()->index(row, 0));
    }

    // Reads the first value of a query as an integer. Mostly that is a count, but one test uses it
    // to read a group number.
    long long count(const std::string& sql) { return w().ADOConnection_sites.scalar(sql).asInt(); }

    // Holds the answer given to questions and records the questions, texts and errors shown. A
    // test that needs a refusal sets answer to false before the click.
    MessageLog messages;
};

TEST_F(HealthDialogs, ListsTheSetsOfDuplicatesAcrossGroups) {
    runDialog<TForm_cf>(entry("chongfu"), [](TForm_cf& d) {
        EXPECT_EQ(d.rows()->setCount(), 1u);
        // The set's head, then its sites.
        ASSERT_EQ(d.rows()->rowCount(), 3);
        EXPECT_FALSE(d.rows()->isSite(0));
        EXPECT_EQ(rowTexts(d, 0), (QStringList{QStringLiteral("2 个网站"), QString(),
                                               QStringLiteral("www.sina.com"), QString()}));
        EXPECT_FALSE(d.rows()->flags(d.rows()->index(0, 0)) & Qt::ItemIsSelectable);
        EXPECT_EQ(rowTexts(d, 1)[0], QStringLiteral("sina"));
        EXPECT_EQ(rowTexts(d, 1)[1], QStringLiteral("新闻"));
        EXPECT_EQ(rowTexts(d, 2),
                  (QStringList{QStringLiteral("新浪首页"), QStringLiteral("工具"),
                               QStringLiteral("https://Sina.com/"), QStringLiteral("门户")}));
        EXPECT_TRUE(d.Label_jg->text().contains(QStringLiteral("1 组")));
        // Nothing is chosen yet: nothing to act on.
        EXPECT_FALSE(d.Button_shch->isEnabled());
    });
}

// The duplicates and the sites the link check lists are read before the
// dialog opens, while the window goes on.
TEST_F(HealthDialogs, ReadWhatTheyListOffTheWindowsThread) {
    {
        HeldWork held(w());
        runDialog<TForm_cf>(entry("chongfu"),
                            [](TForm_cf& d) { EXPECT_EQ(d.rows()->setCount(), 1u); });
        EXPECT_TRUE(held.firedWhileHeld()) << "查找重复网站";
    }
    {
        HeldWork held(w());
        runDialog<TForm_jc>(entry("jiancha"), [](TForm_jc& d) {
            EXPECT_TRUE(d.RadioButton_qb->text().contains(QStringLiteral("(6 个)")));
        });
        EXPECT_TRUE(held.firedWhileHeld()) << "检查链接";
    }
}

TEST_F(HealthDialogs, DeletesTheChosenSitesAfterAsking) {
    chooseGroup(QStringLiteral("工具"));
    ASSERT_EQ(gridNames(), (Names{"baidu", "github", "新浪首页"}));
    messages.answer = false;
    runDialog<TForm_cf>(entry("chongfu"), [this](TForm_cf& d) {
        select(d, QStringLiteral("新浪首页"));
        QTest::mouseClick(d.Button_shch, Qt::LeftButton);
        EXPECT_EQ(d.rows()->setCount(), 1u);
        messages.answer = true;
        QTest::mouseClick(d.Button_shch, Qt::LeftButton);
        EXPECT_EQ(d.rows()->setCount(), 0u);
        EXPECT_EQ(d.Label_jg->text(), QStringLiteral("没有找到重复的网站。"));
    });
    EXPECT_EQ(messages.questions.size(), 2);
    EXPECT_EQ(count("SELECT count(*) FROM 网站收藏 WHERE 网站 = '新浪首页'"), 0);
    EXPECT_EQ(gridNames(), (Names{"baidu", "github"}));
}

TEST_F(HealthDialogs, MovesTheChosenSitesIntoAnotherGroup) {
    chooseGroup(QStringLiteral("新闻"));
    runDialog<TForm_cf>(entry("chongfu"), [](TForm_cf& d) {
        select(d, QStringLiteral("新浪首页"));
        d.ComboBox_fz->setCurrentIndex(d.ComboBox_fz->findText(QStringLiteral("新闻")));
        QTest::mouseClick(d.Button_yd, Qt::LeftButton);
        EXPECT_EQ(rowTexts(d, siteRow(d, QStringLiteral("新浪首页")))[1], QStringLiteral("新闻"));
    });
    EXPECT_EQ(count("SELECT 分组 FROM 网站收藏 WHERE 网站 = '新浪首页'"), 1);
    EXPECT_EQ(gridNames(), (Names{"163", "cnblogs", "sina", "新浪首页"}));
}

TEST_F(HealthDialogs, ShowsASiteInTheMainWindowAndOpensIt) {
    chooseGroup(QStringLiteral("新闻"));
    std::vector<QUrl> opened;
    // The opener writes into a local vector, so the previous one has to be put back before the
    // test ends. It also keeps the click from starting a browser.
    const auto previous = platform::setUrlOpener([&](const QUrl& u) { opened.push_back(u); });
    runDialog<TForm_cf>(entry("chongfu"), [](TForm_cf& d) {
        select(d, QStringLiteral("新浪首页"));
        QTest::mouseClick(d.Button_dk, Qt::LeftButton);
        // Opening the address leaves the dialog up, so this second button can still be clicked;
        // showing the site then closes the dialog by itself.
        QTest::mouseClick(d.Button_xs, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    platform::setUrlOpener(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://Sina.com/")));
    // The window was on 新闻, so showing the site has to switch the group first and then move to the
    // row.
    EXPECT_EQ(w().DBLookupComboBox_fz->currentText(), QStringLiteral("工具"));
    EXPECT_EQ(w().ADOTable_sites.text("网站"), "新浪首页");
    EXPECT_EQ(w().DBMemo_sites->toPlainText(), QStringLiteral("https://Sina.com/"));
}

struct HintCase {
    const char* name;
    const char* typedAddress;  // empty: the notes are typed instead
    QString hint;              // empty: none
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class AddressHintOnCommit : public HealthDialogs, public ::testing::WithParamInterface<HintCase> {};

// The commit happens as always; the hint only names the other site.
TEST_P(AddressHintOnCommit, NamesTheOtherSiteWithoutStoppingTheCommit) {
    const HintCase& c = GetParam();
    chooseGroup(QStringLiteral("新闻"));
    w().ADOTable_sites.moveTo(0);
    ASSERT_EQ(w().ADOTable_sites.text("网站"), "163");
    // An empty typedAddress selects the notes memo instead, which covers a save that leaves the
    // address alone.
    const bool address = *c.typedAddress != '\0';
    QPlainTextEdit* memo = address ? static_cast<QPlainTextEdit*>(w().DBMemo_sites)
                                   : static_cast<QPlainTextEdit*>(w().DBMemo_nr);
    memo->setFocus();
    // Selecting everything makes the typed text replace the old content instead of adding to it.
    memo->selectAll();
    QTest::keyClicks(memo, address ? QString::fromUtf8(c.typedAddress) : QStringLiteral("notes"));
    const auto* hint = w().findChild<forms::AddressHint*>(QStringLiteral("AddressHint"));
    ASSERT_NE(hint, nullptr);
    // The spy has to exist before the click, or a lookup that finishes quickly would go unnoticed.
    QSignalSpy lookedUp(hint, &forms::AddressHint::lookedUp);
    QTest::mouseClick(w().Button_bc, Qt::LeftButton);

    // Stored at once; the hint follows from a lookup of its own, only when the address changed.
    EXPECT_EQ(storedAddress("163"), address ? c.typedAddress : "www.163.com");
    if (address) {
        // The signal may already have arrived. wait only accepts a new one, so without the count
        // check a fast lookup would run into the ten second limit and fail.
        ASSERT_TRUE(lookedUp.count() == 1 || lookedUp.wait(10000));
    }
    EXPECT_EQ(lookedUp.count(), address ? 1 : 0);
    EXPECT_EQ(hint->text(), c.hint);
    EXPECT_TRUE(messages.texts.isEmpty());
}

// The cases cover one match, two matches, no match and no address change. For "sina.com" the
// matches are sina and 新浪首页, so the hint names the first and gives the total of 2. The case names
// become the test names.
INSTANTIATE_TEST_SUITE_P(
    Commits, AddressHintOnCommit,
    ::testing::Values(HintCase{"AddressOfASiteInAnotherGroup", "HTTP://baidu.com/",
                               QStringLiteral("这个网址已经收藏过: 「baidu」(分组 工具)。")},
                      HintCase{
                          "AddressOfTwoSites", "sina.com",
                          QStringLiteral("这个网址已经收藏过: 「sina」(分组 新闻) 等 2 个网站。")},
                      HintCase{"NewAddress", "www.163.net", QString()},
                      HintCase{"OnlyTheNotes", "", QString()}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

// Another copy: sina with other notes, a new site in 新闻 and one in a new group.
class MergeDialog : public HealthDialogs {
  protected:
    // Fills the second data file with one conflict (sina, whose notes differ), two new sites (知乎
    // and 豆瓣) and a copy of 163 that raises no conflict.
    void SetUp() override {
        HealthDialogs::SetUp();
        store::Connection c;
        c.setConnectionString(other.connectionString());
        c.open();
        // 新闻 has number 3 here but 1 in the window's own data, so a merge that went by group
        // numbers instead of names would file the sites wrongly.
        c.execute("INSERT INTO 分组 (fz, 分组) VALUES (3, '新闻'), (4, '读书')");
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES"
            " ('sina', 'http://sina.com', '新闻 news 另一份', 3), ('知乎', 'zhihu.com', '', 3),"
            " ('豆瓣', 'douban.com', '', 4), ('163', 'www.163.com', 'mail', 3)");
    }

    TempDataFile other;
};

TEST_F(MergeDialog, ListsTheConflictsThenMergesAsChosen) {
    chooseGroup(QStringLiteral("新闻"));
    runDialog<TForm_hb>(entry("hebing"), [this](TForm_hb& d) {
        retype(d.Edit_wj, QString::fromStdString(other.dataPath()));
        // The first click only compares and lists the conflicts, so the dialog stays open. The
        // same button merges once the choice is made.
        QTest::mouseClick(d.Button_hb, Qt::LeftButton);
        ASSERT_TRUE(d.isVisible());
        ASSERT_EQ(d.TableWidget_ct->rowCount(), 1);
        EXPECT_EQ(d.TableWidget_ct->item(0, 0)->text(), QStringLiteral("新闻"));
        EXPECT_EQ(d.TableWidget_ct->item(0, 3)->text(), QStringLiteral("sina — 新闻 news 另一份"));
        EXPECT_TRUE(d.Label_jg->text().contains(QStringLiteral("新增 2 个网站")));
        QTest::mouseClick(d.Button_lyf, Qt::LeftButton);
        EXPECT_EQ(d.choices(), std::vector<health::Keep>{health::Keep::Theirs});
        QTest::mouseClick(d.Button_hb, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("新增的网站: 2 个")));
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("新建的分组: 1 个 (读书)")));
    EXPECT_EQ(count("SELECT count(*) FROM 网站收藏 WHERE 内容 = '新闻 news 另一份'"), 1);
    // 知乎 has arrived and sina appears once, so its row was replaced and not doubled. 豆瓣 is missing
    // because it belongs to the new group 读书.
    EXPECT_EQ(gridNames(), (Names{"163", "cnblogs", "sina", "知乎"}));
    EXPECT_EQ(w().DBLookupComboBox_fz->findText(QStringLiteral("读书")) >= 0, true);
}

// Both files are read while the window goes on; the conflicts are listed
// without a control of their own each.
TEST_F(MergeDialog, ReadsBothFilesOffTheWindowsThread) {
    HeldWork held(w());
    runDialog<TForm_hb>(entry("hebing"), [this](TForm_hb& d) {
        retype(d.Edit_wj, QString::fromStdString(other.dataPath()));
        QTest::mouseClick(d.Button_hb, Qt::LeftButton);
        ASSERT_EQ(d.TableWidget_ct->rowCount(), 1);
        EXPECT_EQ(d.TableWidget_ct->cellWidget(0, 4), nullptr);
        EXPECT_EQ(d.choices(), std::vector<health::Keep>{health::Keep::Mine});
        // The choice's cell opens its box when it becomes current; a choice made is taken.
        d.TableWidget_ct->setCurrentCell(0, 4);
        auto* box = d.TableWidget_ct->viewport()->findChild<QComboBox*>();
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(2);
        emit box->activated(2);
        EXPECT_EQ(d.choices(), std::vector<health::Keep>{health::Keep::Both});
        EXPECT_EQ(d.TableWidget_ct->item(0, 4)->text(), QStringLiteral("两份都保留"));
    });
    EXPECT_TRUE(held.firedWhileHeld());
}

// Without the settings file beside the copy the password is asked for; a
// wrong one is refused and nothing changes.
TEST_F(MergeDialog, AsksForThePasswordOfACopyWithoutSettings) {
    // Has to happen before the dialog reads the copy. The password is still available from the
    // fixture for the last attempt.
    std::filesystem::remove(other.settingsPath());
    const long long sites = count("SELECT count(*) FROM 网站收藏");
    runDialog<TForm_hb>(entry("hebing"), [this](TForm_hb& d) {
        retype(d.Edit_wj, QString::fromStdString(other.dataPath()));
        QTest::mouseClick(d.Button_hb, Qt::LeftButton);
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("请填写那份数据文件的数据库密码")));
        retype(d.Edit_mm, QStringLiteral("wrongwrongwrongwro"));
        // Three clicks in all: no password gives the first message, a wrong one the second, and
        // the right one gets as far as the conflict list.
        QTest::mouseClick(d.Button_hb, Qt::LeftButton);
        EXPECT_EQ(messages.texts.size(), 2);
        EXPECT_TRUE(d.isVisible());
        retype(d.Edit_mm, QString::fromStdString(other.settings().databasePassword));
        QTest::mouseClick(d.Button_hb, Qt::LeftButton);
        EXPECT_EQ(d.TableWidget_ct->rowCount(), 1);
    });
    // The handler stops at the conflict list and runDialog then rejects the dialog, so even the
    // accepted password has added no site.
    EXPECT_EQ(count("SELECT count(*) FROM 网站收藏"), sites);
    EXPECT_TRUE(messages.errors.isEmpty());
}

// A copy of this collection carried to another computer, with its settings
// file beside it, changed there since: it shares this one's history, and
// 合并 merges it as the sync does, with nothing to choose.
class MergeDialogSharedHistory : public HealthDialogs {
  protected:
    void SetUp() override {
        HealthDialogs::SetUp();
        closeWindow();
        std::filesystem::copy_file(file.dataPath(), copyPath);
        std::filesystem::copy_file(file.settingsPath(), folder.path() + "/sites.ini");
        {
            store::Connection c;
            c.setConnectionString(
                store::Connection::connectionString(copyPath, file.settings().databasePassword));
            c.open();
            c.execute("UPDATE 网站收藏 SET 内容 = '另一台电脑上改的' WHERE 网站 = 'sina'");
            c.execute("DELETE FROM 网站收藏 WHERE 网站 = '163'");
        }
        openWindow();
        w().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
        w().ADOConnection_sites.execute(
            "UPDATE 网站收藏 SET 内容 = '本机改的' WHERE 网站 = 'cnblogs'");
    }

    TempFolder folder;
    std::string copyPath = folder.path() + "/sites.dat";
};

TEST_F(MergeDialogSharedHistory, MergesAsTheSyncDoesAndSaysWhatItDid) {
    chooseGroup(QStringLiteral("新闻"));
    runDialog<TForm_hb>(entry("hebing"), [this](TForm_hb& d) {
        retype(d.Edit_wj, QString::fromStdString(copyPath));
        QTest::mouseClick(d.Button_hb, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.TableWidget_ct->rowCount(), 0);
    });
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith(QStringLiteral("合并完成: 从另一份收藏收到 2 处更改")))
        << messages.texts[0].toStdString();
    EXPECT_EQ(
        count("SELECT count(*) FROM 网站收藏 WHERE 网站 = 'sina' AND 内容 = '另一台电脑上改的'"),
        1);
    EXPECT_EQ(count("SELECT count(*) FROM 网站收藏 WHERE 网站 = 'cnblogs' AND 内容 = '本机改的'"),
              1);
    EXPECT_EQ(gridNames(), (Names{"cnblogs", "sina"}));
    EXPECT_TRUE(messages.errors.isEmpty());
}

// The sites point at pages of a server on 127.0.0.1 only.
class LinkCheckDialog : public HealthDialogs {
  protected:
    // The server must be listening before its base address is read, since the stored addresses are
    // built from it.
    void SetUp() override {
        HealthDialogs::SetUp();
        ASSERT_TRUE(server.listen());
        const std::string base = server.base().toStdString();
        // Three sites answer normally, 163 gives a 404, cnblogs redirects to /ok, and the mailto
        // address of baidu is not a web page to check.
        const std::vector<std::pair<const char*, std::string>> addresses = {
            {"sina", base + "/ok"},       {"163", base + "/missing"},
            {"cnblogs", base + "/moved"}, {"baidu", "mailto:li@example.com"},
            {"github", base + "/ok"},     {"新浪首页", base + "/ok"}};
        for (const auto& [name, address] : addresses)
            w().ADOConnection_sites.execute("UPDATE 网站收藏 SET 网址 = ? WHERE 网站 = ?",
                                            {store::Value(address), store::Value(name)});
        // The updates went straight through the connection, so the table has to read its rows
        // again to show the new addresses.
        w().ADOTable_sites.refresh();
    }

    static void show(TForm_jc& d, const QString& result) {
        d.ComboBox_sx->setCurrentIndex(d.ComboBox_sx->findText(result));
    }

    // Declared before server, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    QTcpServer tcp;
    testing_http::TestServer server{tcp};
};

TEST_F(LinkCheckDialog, ChecksFiltersAndActsOnTheResults) {
    const std::string base = server.base().toStdString();
    runDialog<TForm_jc>(entry("jiancha"), [this](TForm_jc& d) {
        EXPECT_EQ(d.model()->rowCount(), 0);
        QSignalSpy ended(&d, &TForm_jc::checkEnded);
        QTest::mouseClick(d.Button_ks, Qt::LeftButton);
        ASSERT_TRUE(ended.wait(30000));
        EXPECT_EQ(d.model()->rowCount(), 6);

        show(d, QStringLiteral("未检查"));
        // model holds all the results, while view holds only those that pass the chosen filter.
        ASSERT_EQ(d.view()->rowCount(), 1);
        EXPECT_EQ(d.view()->index(0, 0).data().toString(), QStringLiteral("baidu"));

        show(d, QStringLiteral("已重定向"));
        ASSERT_EQ(d.view()->rowCount(), 1);
        EXPECT_EQ(d.view()->index(0, 0).data().toString(), QStringLiteral("cnblogs"));
        d.TableView_jg->selectRow(0);
        QTest::mouseClick(d.Button_th, Qt::LeftButton);
        // Taking over the new address ends the redirected state, so the row leaves this filter. It
        // is listed as 正常 when the dialog opens again.
        EXPECT_EQ(d.view()->rowCount(), 0);

        show(d, QStringLiteral("失效"));
        ASSERT_EQ(d.view()->rowCount(), 1);
        EXPECT_EQ(d.view()->index(0, 4).data().toString(), QStringLiteral("HTTP 404"));
        d.TableView_jg->selectRow(0);
        QTest::mouseClick(d.Button_shch, Qt::LeftButton);
        EXPECT_EQ(d.view()->rowCount(), 0);
    });
    EXPECT_EQ(storedAddress("cnblogs"), base + "/ok");
    EXPECT_EQ(count("SELECT count(*) FROM 网站收藏 WHERE 网站 = '163'"), 0);
    // Only the deletion asked; replacing the address did not.
    EXPECT_EQ(messages.questions.size(), 1);

    // The next time the dialog lists the results kept, with the time of the check.
    runDialog<TForm_jc>(entry("jiancha"), [](TForm_jc& d) {
        // Six results less the deleted 163 and the unchecked baidu leave four: sina, github, 新浪首页
        // and cnblogs, which now points at /ok.
        EXPECT_EQ(d.model()->rowCount(), 4);
        show(d, QStringLiteral("正常"));
        EXPECT_EQ(d.view()->rowCount(), 4);
        EXPECT_FALSE(d.view()->index(0, 6).data().toString().isEmpty());
    });
}

}  // namespace
