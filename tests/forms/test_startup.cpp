/*
 * Checks how errors are worded and captioned, how the base path is cut from the program's path,
 * and what startup does with damaged input. The startup test spoils a fresh set of temporary
 * files, calls createMainWindow on their base path and reads the report from a MessageLog. Some
 * faults prevent the window from being made, while others are reported with a window that stays
 * hidden.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/Startup.h"
#include "forms/Unit_sites.h"
#include "platform/Messages.h"
#include "store/Connection.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"

TEST(GeneralErrorReport, AddsAFullStopUnlessTheTextEndsInOneOrBelowIt) {
    // The last character's code decides: anything above the full stop's (0x2E) gets one added. So
    // ")" (0x29) and "," (0x2C) are left alone, while ":" (0x3A) and Chinese characters are
    // followed by a stop. Empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"failed", "failed."},
        {"failed.", "failed."},
        {"failed ", "failed "},
        {"failed!", "failed!"},
        {"(x)", "(x)"},
        {"数据错误", "数据错误."},
        {"a:", "a:."},
        {"a,", "a,"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(platform::reportText(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(GeneralErrorReport, IsCaptionedWithTheApplicationTitle) {
    MessageLog r;
    // The application name is global to the process, so the old one is kept and restored for the
    // tests that follow.
    const QString previous = QApplication::applicationName();
    QApplication::setApplicationName(QStringLiteral("青梧网站收藏 2.0"));
    platform::reportError(QStringLiteral("坏了"));
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.captions[0], QStringLiteral("青梧网站收藏 2.0"));
    EXPECT_EQ(r.errors[0], QStringLiteral("坏了."));
    QApplication::setApplicationName(previous);
}

TEST(Startup, TheBasePathDropsTheLastThreeCharacters) {
    EXPECT_EQ(app::basePathOf(QStringLiteral("D:/a/b.exe")), QStringLiteral("D:/a/b."));
    EXPECT_EQ(app::basePathOf(QStringLiteral("/opt/x/sites.bin")), QStringLiteral("/opt/x/sites."));
    // Exactly three characters go, whether or not there is an extension: "prog" becomes "p". With
    // a three-letter extension the dot remains, ready for another extension to be appended.
    EXPECT_EQ(app::basePathOf(QStringLiteral("/opt/x/prog")), QStringLiteral("/opt/x/p"));
}

TEST(Startup, BadInputGivesAClearReportAndNoCrash) {
    struct Case {
        const char* what;
        std::function<void(TempDataFile&)> spoil;
        const char* expected;  // part of the report
        bool windowMade;
    };
    // Builds a spoiler that runs one SQL statement on the data file. Its connection is local to
    // the inner lambda, so it is gone before createMainWindow runs.
    const auto changedBy = [](const char* sql) {
        return [sql](TempDataFile& f) {
            store::Connection c;
            c.setConnectionString(f.connectionString());
            c.open();
            c.execute(sql);
        };
    };
    const std::vector<Case> cases = {
        {"missing data file", [](TempDataFile& f) { std::filesystem::remove(f.dataPath()); },
         "找不到数据文件", false},
        {"not a database",
         [](TempDataFile& f) { std::ofstream(f.dataPath(), std::ios::trunc) << "plain text"; },
         "不是数据文件", false},
        {"a link at the log's name",
         [](TempDataFile& f) {
             // Creates the target first, so this link resolves. The next case points at a file it
             // never creates, so a dangling link has to be reported too.
             std::ofstream(f.basePath() + "elsewhere") << "";
             std::filesystem::create_symlink(f.basePath() + "elsewhere", f.dataPath() + "-wal");
         },
         "-wal 是一个符号链接", false},
        {"a link at the log index's name",
         [](TempDataFile& f) {
             std::filesystem::create_symlink(f.basePath() + "nowhere", f.dataPath() + "-shm");
         },
         "-shm 是一个符号链接", false},
        {"missing settings file",
         [](TempDataFile& f) { std::filesystem::remove(f.settingsPath()); }, "安装设置文件", false},
        {"broken settings file",
         [](TempDataFile& f) {
             std::ofstream(f.settingsPath(), std::ios::trunc) << "digest_key=x\n";
         },
         "安装设置文件", false},
        {"missing table", changedBy("DROP TABLE 分组"), "ADOTable_fz: ", true},
        {"saved sort by a field the sites lack",
         changedBy("UPDATE 初始化 SET 索引 = '没有的字段 ASC'"),
         "ADOTable_sites: 不能按字段 没有的字段 排序", true},
        {"wrong database password",
         [](TempDataFile& f) {
             // Only the settings file gets the other password; the data file is untouched, so the
             // two no longer agree.
             store::InstallSettings other = f.settings();
             other.databasePassword = "abcdefghijklmnopqr";
             std::filesystem::remove(f.settingsPath());
             other.save(f.settingsPath());
         },
         "密码错误", false},
    };
    for (const Case& c : cases) {
        TempDataFile f;
        // Only the spoiling step is inside the try, so an exception from createMainWindow still
        // fails the test instead of counting as skipped.
        try {
            c.spoil(f);
        } catch (const std::filesystem::filesystem_error& e) {
            // Windows lets only privileged users make links.
            std::cout << "[ SKIPPED  ] " << c.what << ": " << e.what() << "\n";
            continue;
        }
        // The log has to exist before createMainWindow is called, since the reports are made
        // during that call.
        MessageLog r;
        const auto window = app::createMainWindow(QString::fromStdString(f.basePath()));
        // A window is expected only for the missing table and the bad sort field, whose reports
        // name the table concerned.
        EXPECT_EQ(window != nullptr, c.windowMade) << c.what;
        ASSERT_EQ(r.errors.size(), 1u) << c.what;
        EXPECT_TRUE(r.errors[0].contains(QString::fromUtf8(c.expected)))
            << c.what << ": " << r.errors[0].toStdString();
        // Neither the fixture's password nor the substituted one may appear in the text shown to
        // the user.
        EXPECT_FALSE(r.errors[0].contains(QString::fromStdString(f.settings().databasePassword)))
            << c.what;
        EXPECT_FALSE(r.errors[0].contains(QStringLiteral("abcdefghijklmnopqr"))) << c.what;
        if (window) {
            EXPECT_FALSE(window->isVisible());
        }
    }
}
