#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bound/DBEdit.h"
#include "bound/DBGrid.h"
#include "bound/DBMemo.h"
#include "forms/SiteInWindow.h"
#include "forms/Unit_sites.h"
#include "forms/Unit_tb.h"
#include "forms/WindowSync.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/SyncConflicts.h"
#include "store/SyncSettings.h"
#include "sync/FolderPlace.h"
#include "sync/SyncEngine.h"
#include "sync/WebDavPlace.h"
#include "tests/forms/SitesWindowFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/Gate.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Typing.h"

#ifndef _WIN32
#include "tests/support/DavServer.h"
#endif

namespace store {
void PrintTo(const SyncSettings& s, std::ostream* os) {
    *os << "{place " << s.place << ", user " << s.davUser << ", dav password "
        << (s.davPassword.empty() ? "empty" : "set") << ", sync password " << s.syncPassword
        << ", at start and exit " << s.atStartAndExit << ", last " << s.lastSyncAt << " "
        << s.lastOutcome << "}";
}
}  // namespace store

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kPassword = "同步密码 甲乙 42";
const QString kSyncPassword = QString::fromStdString(kPassword);

// Clicks a check box or a radio button on its mark, as a user does (the
// middle of a wide one is past its text).
void tick(QAbstractButton* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Types at the end of the notes of the current site.
void typeIntoNotes(TForm_sites& w, const QString& text) {
    w.DBMemo_nr->setFocus();
    w.DBMemo_nr->moveCursor(QTextCursor::End);
    typeText(w.DBMemo_nr, text);
}

// Another computer's installation, its own data file and settings file,
// syncing without a window.
struct OtherComputer {
    TempDataFile file{"另一台"};
    store::Connection c;

    OtherComputer() {
        c.setConnectionString(file.connectionString());
        c.open();
        c.execute("INSERT INTO 分组 (fz, 分组) VALUES (2, '工具')");
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES ('知乎', 'www.zhihu.com', "
            "'问答', 2)");
    }
    // A quick key for the place when this computer makes it, as the tests
    // of the engine do; the place's key file tells every other computer.
    sitesync::SyncSummary sync(sitesync::Place& place) {
        sitesync::SyncOptions quick;
        quick.keyLog2N = 10;
        return sitesync::syncCollection(c, place, kPassword, {}, quick);
    }
    sitesync::SyncSummary sync(const std::string& folder) {
        sitesync::FolderPlace place(folder);
        return sync(place);
    }
    std::string text(const std::string& sql) { return c.scalar(sql).asText(); }
};

class SyncDialog : public ::testing::Test, public SitesWindowFixture {
  protected:
    void SetUp() override {
        openWindow();
        w().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
    }

    QAction* entry() { return w().PopupMenu_sites->findChild<QAction*>(QStringLiteral("tongbu")); }

    // Chooses 同步… in the pop-up menu; handle runs in the dialog, which is
    // closed afterwards if handle left it open.
    void runDialog(const std::function<void(TForm_tb&)>& handle) {
        bool ran = false;
        QTimer::singleShot(0, &w(), [&ran, handle] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<TForm_tb*>(modal);
            if (!dialog) {
                ADD_FAILURE() << "the dialog did not open";
                if (modal) modal->close();
                return;
            }
            ran = true;
            handle(*dialog);
            if (dialog->isVisible()) dialog->reject();
            // Settings it would not let go of fail the test, not hang it.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stays open";
                dialog->QDialog::done(QDialog::Rejected);
            }
        });
        ASSERT_NE(entry(), nullptr);
        entry()->trigger();
        EXPECT_TRUE(ran);
    }

    // Chooses the folder with the dialog's folder chooser and types the sync
    // password twice.
    static void chooseFolder(TForm_tb& d, const std::string& folder,
                             const QString& password = kSyncPassword) {
        d.setFolderChooser([folder](const QString&) { return QString::fromStdString(folder); });
        tick(d.RadioButton_wjj);
        QTest::mouseClick(d.Button_ll, Qt::LeftButton);
        if (d.Edit_qrmm->isVisible()) {
            typeText(d.Edit_tbmm, password);
            typeText(d.Edit_qrmm, password);
        }
    }

    // 立即同步, waited for.
    void syncNow(TForm_tb& d) {
        ASSERT_TRUE(d.Button_ljtb->isEnabled());
        QTest::mouseClick(d.Button_ljtb, Qt::LeftButton);
        waitForSync(w());
    }
    static void waitForSync(TForm_sites& window) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.sync().running(); }, 60000));
    }

    store::SyncSettings storedSettings() {
        return store::SyncSettings::load(store::SyncSettings::pathFor(file.basePath()));
    }
    void storeSettings(const store::SyncSettings& s) {
        s.save(store::SyncSettings::pathFor(file.basePath()));
    }
    store::SyncSettings folderSettings(bool atStartAndExit = false) {
        store::SyncSettings s;
        s.place = place.path();
        s.syncPassword = kPassword;
        s.atStartAndExit = atStartAndExit;
        return s;
    }

    std::string notesOf(const std::string& name) {
        return w()
            .ADOConnection_sites
            .scalar("SELECT 内容 FROM 网站收藏 WHERE 网站 = ?", {store::Value(name)})
            .asText();
    }
    // Makes the site of this name current in the grid.
    void goTo(const std::string& name) {
        const Names names = gridNames();
        const auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end()) << name;
        w().ADOTable_sites.moveTo(static_cast<int>(it - names.begin()));
    }

    TempFolder place;
    OtherComputer other;
    MessageLog messages;
};

// ---- the settings -------------------------------------------------------------------

TEST_F(SyncDialog, KeepsTheSettingsAndShowsThemAgain) {
    runDialog([&](TForm_tb& d) {
        // Nothing chosen yet: a folder, the sync password asked twice.
        EXPECT_TRUE(d.RadioButton_wjj->isChecked());
        EXPECT_TRUE(d.Edit_qrmm->isVisible());
        EXPECT_FALSE(d.Button_gtbmm->isVisible());
        EXPECT_FALSE(d.Edit_dz->isEnabled());
        EXPECT_EQ(d.Label_sc->text(), QStringLiteral("还没有同步过。"));
        tick(d.RadioButton_fwq);
        EXPECT_TRUE(d.Edit_dz->isEnabled());
        EXPECT_FALSE(d.Edit_wjj->isEnabled());
        typeText(d.Edit_dz, QStringLiteral("https://dav.jianguoyun.com/dav/我的坚果云/"));
        typeText(d.Edit_yhm, QStringLiteral("li@example.com"));
        typeText(d.Edit_yymm, QStringLiteral("app-pass 1"));
        typeText(d.Edit_tbmm, kSyncPassword);
        typeText(d.Edit_qrmm, kSyncPassword);
        tick(d.CheckBox_zdtb);
        QTest::mouseClick(d.Button_bc, Qt::LeftButton);
    });
    store::SyncSettings expected;
    expected.place = "https://dav.jianguoyun.com/dav/我的坚果云/";
    expected.davUser = "li@example.com";
    expected.davPassword = "app-pass 1";
    expected.syncPassword = kPassword;
    expected.atStartAndExit = true;
    EXPECT_EQ(storedSettings(), expected);

    runDialog([&](TForm_tb& d) {
        EXPECT_TRUE(d.RadioButton_fwq->isChecked());
        EXPECT_EQ(d.Edit_dz->text(), QStringLiteral("https://dav.jianguoyun.com/dav/我的坚果云/"));
        EXPECT_EQ(d.Edit_yhm->text(), QStringLiteral("li@example.com"));
        EXPECT_TRUE(d.CheckBox_zdtb->isChecked());
        // Both passwords shown as stars, neither in a field, each with a way to change it.
        for (QLineEdit* stored : {d.Edit_yymm, d.Edit_tbmm}) {
            EXPECT_TRUE(stored->isReadOnly());
            EXPECT_EQ(stored->text(), QStringLiteral("********"));
        }
        EXPECT_TRUE(d.Button_gtbmm->isVisible());
        EXPECT_TRUE(d.Button_gyymm->isVisible());
        EXPECT_FALSE(d.Edit_qrmm->isVisible());

        // A folder in place of the server; the server's account stays for a change back.
        chooseFolder(d, place.path());
        QTest::mouseClick(d.Button_gtbmm, Qt::LeftButton);
        EXPECT_TRUE(d.Edit_qrmm->isVisible());
        typeText(d.Edit_tbmm, QStringLiteral("新的"));
        typeText(d.Edit_qrmm, QStringLiteral("新地"));
        QTest::mouseClick(d.Button_bc, Qt::LeftButton);
        EXPECT_EQ(messages.take(),
                  QStringList{QStringLiteral("您两次输入的同步密码不匹配,请重新输入!")});
        EXPECT_TRUE(d.Edit_tbmm->text().isEmpty());
        EXPECT_EQ(storedSettings(), expected);
        typeText(d.Edit_tbmm, QStringLiteral("新的"));
        typeText(d.Edit_qrmm, QStringLiteral("新的"));
        QTest::mouseClick(d.Button_bc, Qt::LeftButton);
    });
    expected.place = place.path();
    expected.syncPassword = "新的";
    EXPECT_EQ(storedSettings(), expected);
    EXPECT_TRUE(messages.take().isEmpty());

    // 更改 with nothing typed keeps the password stored; with one typed, takes it.
    runDialog([&](TForm_tb& d) {
        EXPECT_TRUE(d.RadioButton_wjj->isChecked());
        EXPECT_EQ(d.Edit_wjj->text(),
                  QDir::toNativeSeparators(QString::fromStdString(place.path())));
        QTest::mouseClick(d.Button_gtbmm, Qt::LeftButton);
        tick(d.RadioButton_fwq);
        QTest::mouseClick(d.Button_gyymm, Qt::LeftButton);
        tick(d.RadioButton_wjj);
        QTest::mouseClick(d.Button_bc, Qt::LeftButton);
    });
    EXPECT_EQ(storedSettings(), expected);
    runDialog([&](TForm_tb& d) {
        tick(d.RadioButton_fwq);
        typeText(d.Edit_dz, QStringLiteral("https://dav.jianguoyun.com/dav/我的坚果云/"));
        QTest::mouseClick(d.Button_gyymm, Qt::LeftButton);
        typeText(d.Edit_yymm, QStringLiteral("app-pass 2"));
        QTest::mouseClick(d.Button_bc, Qt::LeftButton);
    });
    expected.place = "https://dav.jianguoyun.com/dav/我的坚果云/";
    expected.davPassword = "app-pass 2";
    EXPECT_EQ(storedSettings(), expected);
}

TEST_F(SyncDialog, RefusesWhatIsNoPlaceAndAsksBeforeDroppingChanges) {
    runDialog([&](TForm_tb& d) {
        tick(d.RadioButton_fwq);
        typeText(d.Edit_dz, QStringLiteral("dav.jianguoyun.com/dav/"));
        QTest::mouseClick(d.Button_bc, Qt::LeftButton);
        tick(d.RadioButton_wjj);
        typeText(d.Edit_wjj, QStringLiteral("https://dav.jianguoyun.com/dav/"));
        QTest::mouseClick(d.Button_ljtb, Qt::LeftButton);
        EXPECT_FALSE(w().sync().running());
        d.Edit_wjj->clear();
        QTest::mouseClick(d.Button_ljtb, Qt::LeftButton);
        EXPECT_FALSE(w().sync().running());
        // Closed with a change not saved: the answer No drops it.
        messages.answer = false;
        tick(d.CheckBox_zdtb);
        QTest::mouseClick(d.Button_gb, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    const QStringList said = messages.take();
    ASSERT_EQ(said.size(), 3) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("http:// 或 https://")));
    EXPECT_TRUE(said[1].contains(QStringLiteral("不是文件夹")));
    EXPECT_EQ(said[2], QStringLiteral("请先选择同步位置。"));
    EXPECT_EQ(messages.questions.size(), 1);
    EXPECT_FALSE(fs::exists(store::SyncSettings::pathFor(file.basePath())));

    // The answer Yes keeps it.
    messages.answer = true;
    runDialog([&](TForm_tb& d) {
        tick(d.CheckBox_zdtb);
        d.reject();
    });
    EXPECT_TRUE(storedSettings().atStartAndExit);
}

// ---- syncing through a folder --------------------------------------------------------

TEST_F(SyncDialog, TwoInstallationsSyncThroughAFolderAndTheWindowShowsWhatCameIn) {
    other.sync(place.path());
    chooseGroup(QStringLiteral("工具"));
    goTo("github");
    runDialog([&](TForm_tb& d) {
        chooseFolder(d, place.path());
        syncNow(d);
        EXPECT_TRUE(d.Label_sc->text().startsWith(QStringLiteral("上次同步 (")));
        EXPECT_TRUE(d.Label_sc->text().contains(QStringLiteral("同步完成: 收到 ")))
            << d.Label_sc->text().toStdString();
        EXPECT_EQ(d.ProgressBar_jd->value(), d.ProgressBar_jd->maximum());
        // The dialog said it: no tip over it.
        EXPECT_TRUE(w().sync().tip().isEmpty());
    });
    // The other computer's site is in the group of the same name, the site
    // shown before is still current.
    EXPECT_EQ(gridNames(), (Names{"baidu", "github", "知乎"}));
    EXPECT_EQ(w().ADOTable_sites.text("网站"), "github");
    EXPECT_EQ(storedSettings().place, place.path());
    EXPECT_EQ(storedSettings().lastOutcome, w().sync().last()->line);

    // The other computer hears of this one's sites, and changes them.
    other.sync(place.path());
    EXPECT_EQ(
        other.text("SELECT group_concat(网站, ',') FROM (SELECT 网站 FROM 网站收藏 ORDER BY 网站)"),
        "163,baidu,cnblogs,github,sina,知乎");
    other.c.execute("UPDATE 网站收藏 SET 内容 = '代码托管' WHERE 网站 = 'github'");
    other.c.execute("DELETE FROM 网站收藏 WHERE 网站 = 'baidu'");
    other.sync(place.path());

    runDialog([&](TForm_tb& d) {
        // The settings stored need nothing typed.
        EXPECT_TRUE(d.Button_gtbmm->isVisible());
        syncNow(d);
        EXPECT_TRUE(d.Label_sc->text().contains(QStringLiteral("收到 2 处更改")))
            << d.Label_sc->text().toStdString();
    });
    EXPECT_EQ(gridNames(), (Names{"github", "知乎"}));
    EXPECT_EQ(w().ADOTable_sites.text("网站"), "github");
    EXPECT_EQ(w().DBMemo_nr->toPlainText(), QStringLiteral("代码托管"));
}

#ifndef _WIN32
// The place a WebDAV server, the account typed into the dialog: a wrong app
// password is said in one line and changes nothing; the right one brings the
// other computer's site.
TEST_F(SyncDialog, SyncsThroughAWebDavServerWithTheAccountTyped) {
    using testing_dav::DavServer;
    DavServer server;
    {
        sitesync::WebDavPlace there(server.collection(), sitesync::FolderPlace::kSyncFolder,
                                    DavServer::kUser, DavServer::kPassword);
        other.sync(there);
    }
    const auto chooseServer = [&](TForm_tb& d, const QString& appPassword) {
        tick(d.RadioButton_fwq);
        d.Edit_dz->setText(QString::fromStdString(server.collection()));
        typeText(d.Edit_yhm, QString::fromStdString(DavServer::kUser));
        if (d.Edit_yymm->isEnabled()) typeText(d.Edit_yymm, appPassword);
        if (d.Edit_qrmm->isVisible()) {
            typeText(d.Edit_tbmm, kSyncPassword);
            typeText(d.Edit_qrmm, kSyncPassword);
        }
    };
    runDialog([&](TForm_tb& d) {
        chooseServer(d, QStringLiteral("不是这个应用密码"));
        syncNow(d);
        EXPECT_TRUE(d.Label_sc->text().contains(QStringLiteral("HTTP 401")))
            << d.Label_sc->text().toStdString();
    });
    EXPECT_EQ(w().sync().last()->kind, forms::SyncOutcome::Kind::Failed);
    EXPECT_EQ(
        w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 = '知乎'").asInt(),
        0);

    runDialog([&](TForm_tb& d) {
        // The app password kept stays unless another is typed.
        if (d.Button_gyymm && d.Button_gyymm->isVisible())
            QTest::mouseClick(d.Button_gyymm, Qt::LeftButton);
        d.Edit_yymm->clear();
        typeText(d.Edit_yymm, QString::fromStdString(DavServer::kPassword));
        syncNow(d);
        EXPECT_TRUE(d.Label_sc->text().contains(QStringLiteral("同步完成: 收到 ")))
            << d.Label_sc->text().toStdString();
    });
    EXPECT_EQ(storedSettings().davUser, DavServer::kUser);
    EXPECT_EQ(storedSettings().davPassword, DavServer::kPassword);
    EXPECT_EQ(
        w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 = '知乎'").asInt(),
        1);
}
#endif

TEST_F(SyncDialog, ThePasswordsStayInTheSyncSettingsFile) {
    const std::string davPassword = "应用密码-只在设置文件里";
    const std::string syncPassword = "同步密码-只在设置文件里";
    runDialog([&](TForm_tb& d) {
        tick(d.RadioButton_fwq);
        typeText(d.Edit_dz, QStringLiteral("https://dav.example.com/dav/"));
        typeText(d.Edit_yhm, QStringLiteral("li"));
        typeText(d.Edit_yymm, QString::fromStdString(davPassword));
        chooseFolder(d, place.path(), QString::fromStdString(syncPassword));
        syncNow(d);
        EXPECT_TRUE(d.Label_sc->text().contains(QStringLiteral("同步完成")));
        EXPECT_FALSE(d.Label_sc->text().contains(QString::fromStdString(syncPassword)));
    });
    const std::string settingsPath = store::SyncSettings::pathFor(file.basePath());
    EXPECT_EQ(store::SyncSettings::load(settingsPath).davPassword, davPassword);
    EXPECT_EQ(store::SyncSettings::load(settingsPath).syncPassword, syncPassword);
#ifndef _WIN32
    EXPECT_EQ(fs::status(settingsPath).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif

    // Every text of every table of the data file, the sync's own tables too.
    std::vector<std::string> texts;
    store::Connection& c = w().ADOConnection_sites;
    std::vector<std::string> tables;
    {
        store::Statement s(c, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (s.step()) tables.emplace_back(s.text(0));
    }
    for (const std::string& table : tables) {
        store::Statement s(c, "SELECT * FROM \"" + table + "\"");
        while (s.step())
            for (int i = 0; i < s.columnCount(); ++i)
                if (s.isText(i)) texts.emplace_back(s.text(i));
    }
    EXPECT_GT(texts.size(), 20u);
    for (const std::string& t : texts) {
        EXPECT_EQ(t.find(davPassword), std::string::npos) << t;
        EXPECT_EQ(t.find(syncPassword), std::string::npos) << t;
    }
    // Nor at the place, whose files are sealed with a key made from the
    // sync password, nor in anything the program said.
    for (const auto& f : fs::recursive_directory_iterator(place.path())) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes.find(syncPassword), std::string::npos) << f.path();
        EXPECT_EQ(bytes.find(davPassword), std::string::npos) << f.path();
    }
    for (const QString& said : messages.texts + messages.errors + QStringList{w().sync().tip()})
        EXPECT_FALSE(said.contains(QString::fromStdString(syncPassword)));
}

// A place that is not there, or a server that does not answer: one line
// says so, and the window goes on working.
TEST_F(SyncDialog, APlaceGoneOrOfflineIsSaidInOneLineAndTheWindowWorksOn) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString offline = QStringLiteral("http://127.0.0.1:%1/dav/").arg(closed.serverPort());
    closed.close();
    struct Case {
        const char* name;
        std::function<void(TForm_tb&)> choose;
        QString said;
    };
    const std::vector<Case> cases{
        {"a folder that vanished",
         [&](TForm_tb& d) { chooseFolder(d, place.path() + "/拔掉的U盘"); },
         QStringLiteral("不存在")},
        {"a server that does not answer",
         [&](TForm_tb& d) {
             tick(d.RadioButton_fwq);
             d.Edit_dz->setText(offline);
             if (d.Edit_qrmm->isVisible()) {
                 typeText(d.Edit_tbmm, kSyncPassword);
                 typeText(d.Edit_qrmm, kSyncPassword);
             }
         },
         QStringLiteral("服务器拒绝连接")},
    };
    const std::string before = notesOf("sina");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runDialog([&](TForm_tb& d) {
            c.choose(d);
            syncNow(d);
            const QString line = d.Label_sc->text();
            EXPECT_TRUE(line.contains(c.said)) << line.toStdString();
            EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
            EXPECT_TRUE(d.Button_ljtb->isEnabled());
            EXPECT_EQ(d.ProgressBar_jd->value(), 0);
        });
        EXPECT_EQ(w().sync().last()->kind, forms::SyncOutcome::Kind::Failed);
        EXPECT_TRUE(messages.take().isEmpty());
        EXPECT_TRUE(messages.errors.isEmpty());
    }
    // The collection as it was, and still edited as always.
    EXPECT_EQ(notesOf("sina"), before);
    chooseGroup(QStringLiteral("新闻"));
    goTo("sina");
    typeIntoNotes(w(), QStringLiteral(" 又改了"));
    QTest::keyClick(w().DBMemo_nr, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(notesOf("sina"), before + " 又改了");
}

TEST_F(SyncDialog, CancelLeavesTheCollectionAsItWas) {
    other.sync(place.path());
    Gate gate;
    std::atomic<bool> held{false};
    // Held once everything was read, before it is taken into the collection.
    w().sync().setDuringSync([&](std::int64_t percent) {
        if (percent >= 45 && !held.exchange(true)) gate.pass();
    });
    runDialog([&](TForm_tb& d) {
        chooseFolder(d, place.path());
        EXPECT_FALSE(d.Button_qx->isEnabled());
        QTest::mouseClick(d.Button_ljtb, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.ProgressBar_jd->value() >= 45; }));
        EXPECT_TRUE(d.Button_qx->isEnabled());
        EXPECT_FALSE(d.Button_ljtb->isEnabled());
        EXPECT_FALSE(d.Edit_wjj->isEnabled());
        QTest::mouseClick(d.Button_qx, Qt::LeftButton);
        gate.open();
        waitForSync(w());
        EXPECT_TRUE(d.Label_sc->text().contains(QStringLiteral("同步已取消, 收藏没有改变")))
            << d.Label_sc->text().toStdString();
        EXPECT_FALSE(d.Button_qx->isEnabled());
        EXPECT_EQ(d.ProgressBar_jd->value(), 0);
    });
    EXPECT_EQ(w().sync().last()->kind, forms::SyncOutcome::Kind::Cancelled);
    EXPECT_EQ(
        w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 = '知乎'").asInt(),
        0);

    // The next sync goes through.
    runDialog([&](TForm_tb& d) { syncNow(d); });
    EXPECT_EQ(w().sync().last()->kind, forms::SyncOutcome::Kind::Done);
    EXPECT_EQ(
        w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 = '知乎'").asInt(),
        1);
}

// ---- what the sync kept ---------------------------------------------------------------

TEST_F(SyncDialog, ListsTheKeptValuesAndPutsOneBackOrLetsItGo) {
    other.sync(place.path());
    storeSettings(folderSettings());
    w().sync().start(folderSettings());
    waitForSync(w());
    other.sync(place.path());
    // The same fields changed on both computers before either heard of the other.
    other.c.execute("UPDATE 网站收藏 SET 内容 = '那边的' WHERE 网站 = 'sina'");
    other.c.execute("UPDATE 网站收藏 SET 网站 = '网易那边' WHERE 网站 = '163'");
    other.c.execute(
        "UPDATE 网站收藏 SET 内容 = '很长的同一段开头' || char(10) || '那边的搜索' "
        "WHERE 网站 = 'baidu'");
    other.sync(place.path());
    w().ADOConnection_sites.execute("UPDATE 网站收藏 SET 内容 = '这边的' WHERE 网站 = 'sina'");
    w().ADOConnection_sites.execute("UPDATE 网站收藏 SET 网站 = '网易这边' WHERE 网站 = '163'");
    w().ADOConnection_sites.execute(
        "UPDATE 网站收藏 SET 内容 = '很长的同一段开头' || char(10) || '这边的搜索' "
        "WHERE 网站 = 'baidu'");
    w().sync().start(folderSettings());
    waitForSync(w());
    ASSERT_EQ(w().sync().last()->summary.conflicts, 3) << w().sync().last()->line;
    const std::string sinaNow = notesOf("sina");
    const std::string sinaKept = sinaNow == "这边的" ? "那边的" : "这边的";
    // A site deleted since cannot take its value back.
    w().ADOConnection_sites.execute("DELETE FROM 网站收藏 WHERE 网站 = 'baidu'");
    forms::rereadSites(w());

    const auto rowOf = [](TForm_tb& d, const QString& field, const QString& item = {}) {
        for (int r = 0; r < d.TableWidget_ct->rowCount(); ++r)
            if (d.TableWidget_ct->item(r, 2)->text() == field &&
                (item.isEmpty() || d.TableWidget_ct->item(r, 1)->text() == item))
                return r;
        return -1;
    };
    chooseGroup(QStringLiteral("新闻"));
    goTo("sina");
    runDialog([&](TForm_tb& d) {
        ASSERT_EQ(d.TableWidget_ct->rowCount(), 3);
        EXPECT_FALSE(d.Button_hf->isEnabled());
        const int sina = rowOf(d, QStringLiteral("内容"), QStringLiteral("sina"));
        ASSERT_GE(sina, 0);
        EXPECT_EQ(d.TableWidget_ct->item(sina, 3)->text().toStdString(), sinaKept);
        EXPECT_EQ(d.TableWidget_ct->item(sina, 4)->text().toStdString(), sinaNow);
        EXPECT_TRUE(d.TableWidget_ct->item(sina, 5)->text().startsWith(
            sinaKept == "这边的" ? QStringLiteral("本机") : QStringLiteral("另一台电脑")));
        // Notes alike in their first lines show where they part.
        const int baidu = rowOf(d, QStringLiteral("内容"), QStringLiteral("baidu"));
        ASSERT_GE(baidu, 0);
        for (const int column : {3, 4}) {
            const QString shown = d.TableWidget_ct->item(baidu, column)->text();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("…同一段开头↵")) &&
                        shown.endsWith(QStringLiteral("边的搜索")))
                << shown.toStdString();
        }
        EXPECT_NE(d.TableWidget_ct->item(baidu, 3)->text(),
                  d.TableWidget_ct->item(baidu, 4)->text());
        d.TableWidget_ct->selectRow(sina);
        ASSERT_TRUE(d.Button_hf->isEnabled());
        QTest::mouseClick(d.Button_hf, Qt::LeftButton);
        EXPECT_EQ(d.TableWidget_ct->rowCount(), 2);

        // Let go after asking: the value is kept no more, the site stays as it is.
        const int name = rowOf(d, QStringLiteral("网站"));
        ASSERT_GE(name, 0);
        d.TableWidget_ct->selectRow(name);
        messages.answer = false;
        QTest::mouseClick(d.Button_hl, Qt::LeftButton);
        EXPECT_EQ(d.TableWidget_ct->rowCount(), 2);
        messages.answer = true;
        QTest::mouseClick(d.Button_hl, Qt::LeftButton);
        EXPECT_EQ(d.TableWidget_ct->rowCount(), 1);

        d.TableWidget_ct->selectRow(0);
        QTest::mouseClick(d.Button_hf, Qt::LeftButton);
        EXPECT_EQ(d.TableWidget_ct->rowCount(), 1);
    });
    EXPECT_EQ(messages.questions.size(), 2);
    EXPECT_EQ(messages.take(),
              QStringList{QStringLiteral("有 1 个值无法恢复: 它的网站或分组已经不在了。")});
    // The value put back shows in the window and is a change the next sync carries.
    EXPECT_EQ(notesOf("sina"), sinaKept);
    EXPECT_EQ(w().DBMemo_nr->toPlainText().toStdString(), sinaKept);
    EXPECT_EQ(
        w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 LIKE '网易%'")
            .asInt(),
        1);
    w().sync().start(folderSettings());
    waitForSync(w());
    other.sync(place.path());
    EXPECT_EQ(other.text("SELECT 内容 FROM 网站收藏 WHERE 网站 = 'sina'"), sinaKept);
}

// ---- at start and at exit ----------------------------------------------------------------

TEST_F(SyncDialog, SyncsAtStartWhileTheWindowTakesInputAndAtExit) {
    other.sync(place.path());
    closeWindow();
    storeSettings(folderSettings(true));
    openWindow();
    Gate gate;
    std::atomic<bool> held{false};
    w().sync().setDuringSync([&](std::int64_t percent) {
        if (percent >= 15 && !held.exchange(true)) gate.pass();
    });
    w().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
    EXPECT_TRUE(w().sync().running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 60000));

    // While the sync waits, the window takes clicks and keys: a group is
    // chosen, a site edited and saved, another being edited.
    chooseGroup(QStringLiteral("工具"));
    EXPECT_EQ(gridNames(), (Names{"baidu", "github"}));
    goTo("baidu");
    typeIntoNotes(w(), QStringLiteral(" 改过"));
    QTest::keyClick(w().DBMemo_nr, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(notesOf("baidu"), "search 改过");
    goTo("github");
    typeIntoNotes(w(), QStringLiteral(" 正在改"));
    EXPECT_TRUE(w().sync().running());

    gate.open();
    waitForSync(w());
    EXPECT_TRUE(w().sync().tip().startsWith(QStringLiteral("同步完成: 收到 ")))
        << w().sync().tip().toStdString();
    // What is being typed is not lost: the sites are read again once it is saved.
    EXPECT_TRUE(w().sync().rereadPending());
    EXPECT_EQ(w().DBMemo_nr->toPlainText(), QStringLiteral("code 100% 正在改"));
    ASSERT_NO_FATAL_FAILURE(activateWindowOf(w().DBMemo_nr));
    w().DBMemo_nr->setFocus();
    QTest::keyClick(w().DBMemo_nr, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w().sync().rereadPending(); }, 5000));
    EXPECT_EQ(gridNames(), (Names{"baidu", "github", "知乎"}));
    EXPECT_EQ(w().ADOTable_sites.text("网站"), "github");
    EXPECT_EQ(notesOf("github"), "code 100% 正在改");

    // At exit what changed here goes out before the window closes.
    closeWindow();
    other.sync(place.path());
    EXPECT_EQ(other.text("SELECT 内容 FROM 网站收藏 WHERE 网站 = 'github'"), "code 100% 正在改");
    EXPECT_EQ(other.text("SELECT 内容 FROM 网站收藏 WHERE 网站 = 'baidu'"), "search 改过");
}

TEST_F(SyncDialog, TheSyncAtExitShowsItsProgressAndCancelLetsTheWindowClose) {
    other.sync(place.path());
    storeSettings(folderSettings(true));
    w().sync().start(folderSettings(true));
    waitForSync(w());
    other.sync(place.path());
    w().ADOConnection_sites.execute("UPDATE 网站收藏 SET 内容 = '退出前改的' WHERE 网站 = 'sina'");

    Gate gate;
    std::atomic<bool> held{false};
    w().sync().setDuringSync([&](std::int64_t percent) {
        if (percent >= 15 && !held.exchange(true)) gate.pass();
    });
    // The progress shows over the window; its 取消 is pressed.
    bool cancelled = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* progress =
            w().findChild<QProgressDialog*>(QStringLiteral("ProgressDialog_background"));
        if (!progress || !progress->isVisible() || !gate.reached()) return;
        look.stop();
        EXPECT_TRUE(progress->labelText().contains(QStringLiteral("同步")));
        auto* button = progress->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        button->click();
        cancelled = true;
        gate.open();
    });
    look.start(10);
    closeWindow();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(messages.take().isEmpty());
    EXPECT_EQ(storedSettings().lastOutcome, "同步已取消, 收藏没有改变");
    other.sync(place.path());
    EXPECT_EQ(other.text("SELECT 内容 FROM 网站收藏 WHERE 网站 = 'sina'"), "新闻 news");

    // A place gone at exit is said before the window closes.
    store::SyncSettings gone = folderSettings(true);
    gone.place = place.path() + "/不在了";
    storeSettings(gone);
    openWindow();
    closeWindow();
    const QStringList said = messages.take();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QStringLiteral("不存在"))) << said[0].toStdString();
}

// Like the program's other dialogs: 宋体, and a password typed shows as stars.
TEST_F(SyncDialog, SpeaksInTheProgramsFontAndHidesPasswordsWithStars) {
    runDialog([&](TForm_tb& d) {
        for (QWidget* control : d.findChildren<QWidget*>()) {
            if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractButton*>(control) &&
                !qobject_cast<QLineEdit*>(control))
                continue;
            EXPECT_EQ(control->font().family(), QStringLiteral("宋体"))
                << control->objectName().toStdString() << " " << control->metaObject()->className();
            EXPECT_EQ(control->font().pixelSize(), 12) << control->objectName().toStdString();
        }
        typeText(d.Edit_tbmm, QStringLiteral("ab密"));
        EXPECT_EQ(d.Edit_tbmm->displayText(), QStringLiteral("***"));
        d.Edit_tbmm->clear();
    });
}

}  // namespace
