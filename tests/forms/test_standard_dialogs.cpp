// The standard dialogs the program opens, each opened for real once: the font
// dialog, the file and folder dialogs of import, export and merge, and the
// message boxes. The Windows build runs these on Windows' own platform (its
// font database and its file dialogs), not on the offscreen one the other
// window tests use.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "bound/DBMemo.h"
#include "forms/Unit_dc.h"
#include "forms/Unit_dr.h"
#include "forms/Unit_hb.h"
#include "platform/Messages.h"
#include "store/Connection.h"
#include "tests/forms/SitesWindowFixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Long enough for a file dialog's first start under Wine.
constexpr int kDialogWaitMs = 60000;

#ifdef _WIN32
// A system dialog shown by this thread (a file or folder dialog), if any.
HWND systemDialogOfThisThread() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            if (!IsWindowVisible(window) || wcscmp(className, L"#32770") != 0) return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}
#endif

// What a step that opens a dialog met: a dialog of Qt's own, answered by the
// step's handler, or a system dialog, cancelled.
struct DialogMet {
    bool qtDialog = false;
    bool systemDialog = false;
    bool opened() const { return qtDialog || systemDialog; }
};

// Whether a modal widget of Qt's is the dialog the user meets. On Windows a
// file dialog of Qt's stands for the system's, which shows a moment later and
// is answered with its own buttons: closed through Qt, the system's dialog
// reports its file as chosen.
bool isTheDialogShown(QWidget& modal) {
#ifdef _WIN32
    return qobject_cast<QFileDialog*>(&modal) == nullptr;
#else
    (void)modal;
    return true;
#endif
}

// Runs `step`, which opens a modal dialog, and hands the dialog to `answer`
// once it shows; a system dialog is cancelled with its Cancel button, as a
// user would. A dialog that never shows fails the test instead of hanging it.
DialogMet whileDialogOpen(QWidget* opener, const std::function<void()>& step,
                          const std::function<void(QWidget&)>& answer) {
    DialogMet met;
    QTimer poll;
    poll.setInterval(50);
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        waited += poll.interval();
#ifdef _WIN32
        if (HWND system = systemDialogOfThisThread()) {
            poll.stop();
            met.systemDialog = true;
            PostMessageW(system, WM_COMMAND, IDCANCEL, 0);
            return;
        }
#endif
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != opener && modal->isVisible() && isTheDialogShown(*modal)) {
            poll.stop();
            met.qtDialog = true;
            answer(*modal);
            if (modal->isVisible()) modal->close();
            return;
        }
        if (waited >= kDialogWaitMs) {
            poll.stop();
            ADD_FAILURE() << "no dialog opened";
            if (modal) modal->close();
        }
    });
    poll.start();
    step();
    poll.stop();
    return met;
}

QPushButton* buttonOf(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
}

// Clicks a row of a list as a user does, after scrolling it into view.
void clickRow(QListView* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

int rowShowing(QListView* list, const QString& text) {
    const QModelIndexList hits = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                      text, 1, Qt::MatchFixedString);
    return hits.isEmpty() ? -1 : hits.first().row();
}

// The font dialog's three lists: families, styles, sizes.
struct FontLists {
    QListView* families = nullptr;
    QListView* styles = nullptr;
    QListView* sizes = nullptr;
};

FontLists fontListsOf(QWidget& dialog) {
    const auto lists = dialog.findChildren<QListView*>(Qt::FindDirectChildrenOnly);
    if (lists.size() != 3) return {};
    return {lists[0], lists[1], lists[2]};
}

// A face in the dialog's list other than the current one: one of those the
// tests know to be whole, else the last one listed.
QString anotherFamily(QListView* families, const QString& current) {
    for (const char* face : {"DejaVu Sans Mono", "DejaVu Serif", "Courier New", "Tahoma"}) {
        const QString name = QString::fromLatin1(face);
        if (name.compare(current, Qt::CaseInsensitive) != 0 && rowShowing(families, name) >= 0)
            return name;
    }
    return families->model()->index(families->model()->rowCount() - 1, 0).data().toString();
}

class StandardDialogs : public ::testing::Test, public SitesWindowFixture {
  protected:
    void SetUp() override {
        openWindow();
        w().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
    }
    void TearDown() override { platform::setMessageShower(nullptr); }

    void storeNotesFont(const std::string& name, int size) {
        store::Connection c;
        c.setConnectionString(file.connectionString());
        c.open();
        c.execute("UPDATE 初始化 SET Name = ?, Size = ?, Height = 0",
                  {store::Value(name), store::Value(size)});
    }
    std::string storedFontName() {
        return w().ADOConnection_sites.scalar("SELECT Name FROM 初始化").asText();
    }
    long long storedFontSize() {
        return w().ADOConnection_sites.scalar("SELECT Size FROM 初始化").asInt();
    }
    QPushButton* fontButton() { return w().findChild<QPushButton*>("Button_zt"); }

    // Presses 字体 and hands the font dialog to `answer`.
    void onFontDialog(const std::function<void(QFontDialog&, const FontLists&)>& answer) {
        QPushButton* button = fontButton();
        ASSERT_NE(button, nullptr);
        const DialogMet met = whileDialogOpen(
            &w(), [button] { QTest::mouseClick(button, Qt::LeftButton); },
            [&answer](QWidget& modal) {
                auto* dialog = qobject_cast<QFontDialog*>(&modal);
                ASSERT_NE(dialog, nullptr) << "字体 opened no font dialog";
                const FontLists lists = fontListsOf(*dialog);
                ASSERT_NE(lists.families, nullptr) << "the font dialog's lists are not found";
                answer(*dialog, lists);
            });
        EXPECT_TRUE(met.qtDialog) << "字体 opened no dialog";
    }
};

// Every face the dialog lists can be looked at, and the one chosen with a
// size is what the notes show and what is kept for the next start.
TEST_F(StandardDialogs, AFontChosenInTheFontDialogIsShownAndKept) {
    const QString before = w().DBMemo_nr->font().family();
    QString chosen;
    onFontDialog([&](QFontDialog& dialog, const FontLists& lists) {
        const int faces = lists.families->model()->rowCount();
        ASSERT_GT(faces, 0);
        for (int row = 0; row < faces; ++row) clickRow(lists.families, row);
        chosen = anotherFamily(lists.families, before);
        clickRow(lists.families, rowShowing(lists.families, chosen));
        const int size = rowShowing(lists.sizes, QStringLiteral("16"));
        ASSERT_GE(size, 0) << "no size 16 for " << chosen.toStdString();
        clickRow(lists.sizes, size);
        EXPECT_EQ(dialog.currentFont().family(), chosen);
        QTest::mouseClick(buttonOf(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_EQ(w().DBMemo_nr->font().family(), chosen);
    EXPECT_EQ(w().DBMemo_nr->font().pointSize(), 16);
    EXPECT_EQ(storedFontName(), chosen.toStdString());
    EXPECT_EQ(storedFontSize(), 16);
}

TEST_F(StandardDialogs, CancellingTheFontDialogChangesNothing) {
    const QFont before = w().DBMemo_nr->font();
    const std::string storedBefore = storedFontName();
    onFontDialog([&](QFontDialog& dialog, const FontLists& lists) {
        clickRow(lists.families, rowShowing(lists.families, anotherFamily(lists.families,
                                                                          before.family())));
        QTest::mouseClick(buttonOf(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(w().DBMemo_nr->font(), before);
    EXPECT_EQ(storedFontName(), storedBefore);
}

// A face kept from another computer that this one lacks: the notes show an
// installed face, and the font dialog opens on one and keeps it.
TEST_F(StandardDialogs, AKeptFaceThisSystemLacksFallsBackToAnInstalledOne) {
    closeWindow();
    const QString missing = QStringLiteral("这台电脑没有的字体");
    ASSERT_FALSE(QFontDatabase::families().contains(missing));
    storeNotesFont(missing.toStdString(), 12);
    openWindow();
    w().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
    EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(w().DBMemo_nr->font()).family()))
        << QFontInfo(w().DBMemo_nr->font()).family().toStdString();

    onFontDialog([](QFontDialog& dialog, const FontLists&) {
        QTest::mouseClick(buttonOf(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromStdString(storedFontName())))
        << storedFontName();
    EXPECT_EQ(w().DBMemo_nr->font().family(), QString::fromStdString(storedFontName()));
}

// Each browsing button opens its file or folder dialog; cancelled, it leaves
// the path typed before.
struct BrowseCase {
    const char* name;
    std::function<QWidget*(TForm_sites&)> makeDialog;
    std::function<QPushButton*(QWidget&)> button;
    std::function<QLineEdit*(QWidget&)> path;
};

void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }

template <typename Dialog>
Dialog& as(QWidget& w) {
    return static_cast<Dialog&>(w);
}

const BrowseCase kBrowseCases[] = {
    {"ImportBookmarkFile",
     [](TForm_sites& main) -> QWidget* {
         return new TForm_dr(&main, {}, std::nullopt, {});
     },
     [](QWidget& d) { return as<TForm_dr>(d).Button_wj; },
     [](QWidget& d) { return as<TForm_dr>(d).Edit_wj; }},
    {"ImportFavoritesFolder",
     [](TForm_sites& main) -> QWidget* {
         auto* d = new TForm_dr(&main, {}, std::nullopt, {});
         d->RadioButton_scj->click();
         return d;
     },
     [](QWidget& d) { return as<TForm_dr>(d).Button_scj; },
     [](QWidget& d) { return as<TForm_dr>(d).Edit_scj; }},
    {"ExportFile",
     [](TForm_sites& main) -> QWidget* {
         return new TForm_dc(&main, 5, 5, QStringLiteral("书签.html"));
     },
     [](QWidget& d) { return as<TForm_dc>(d).Button_wj; },
     [](QWidget& d) { return as<TForm_dc>(d).Edit_wj; }},
    {"MergeFile", [](TForm_sites& main) -> QWidget* { return new TForm_hb(main); },
     [](QWidget& d) { return as<TForm_hb>(d).Button_wj; },
     [](QWidget& d) { return as<TForm_hb>(d).Edit_wj; }},
};

class BrowseDialogs : public StandardDialogs, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseDialogs, OpenAndCancelLeavesThePath) {
    const BrowseCase& c = GetParam();
    std::unique_ptr<QWidget> dialog(c.makeDialog(w()));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QLineEdit* path = c.path(*dialog);
    path->setText(QStringLiteral("typed before"));
    QPushButton* browse = c.button(*dialog);
    ASSERT_TRUE(browse->isEnabled());
    const DialogMet met = whileDialogOpen(
        dialog.get(), [browse] { QTest::mouseClick(browse, Qt::LeftButton); },
        [](QWidget& modal) {
            EXPECT_NE(qobject_cast<QFileDialog*>(&modal), nullptr)
                << "a " << modal.metaObject()->className() << " opened";
            if (auto* files = qobject_cast<QFileDialog*>(&modal)) files->reject();
        });
    EXPECT_TRUE(met.opened());
    EXPECT_EQ(path->text().toStdString(), "typed before")
        << (met.systemDialog ? "the system's dialog" : "Qt's dialog") << " was cancelled";
}

INSTANTIATE_TEST_SUITE_P(Each, BrowseDialogs, ::testing::ValuesIn(kBrowseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The message boxes, as the program shows them: their text, and which of
// their buttons answers yes.
struct MessageCase {
    const char* name;
    std::function<bool()> show;
    QMessageBox::StandardButton pressed;
    bool answer;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

const MessageCase kMessageCases[] = {
    {"Info",
     [] {
         platform::showInfo(QStringLiteral("测试的消息"));
         return true;
     },
     QMessageBox::Ok, true},
    {"Error",
     [] {
         platform::reportError(QStringLiteral("测试的消息"));
         return true;
     },
     QMessageBox::Ok, true},
    {"QuestionAccepted", [] { return platform::confirm(QStringLiteral("测试的消息")); },
     QMessageBox::Ok, true},
    {"QuestionCancelled", [] { return platform::confirm(QStringLiteral("测试的消息")); },
     QMessageBox::Cancel, false},
};

class MessageBoxes : public StandardDialogs, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageBoxes, ShowTheirTextAndAnswer) {
    const MessageCase& c = GetParam();
    platform::setMessageShower(nullptr);
    bool answer = !c.answer;
    const DialogMet met = whileDialogOpen(
        &w(), [&] { answer = c.show(); },
        [&c](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr) << "a " << modal.metaObject()->className() << " opened";
            EXPECT_TRUE(box->text().startsWith(QStringLiteral("测试的消息")));
            QAbstractButton* button = box->button(c.pressed);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        });
    EXPECT_TRUE(met.qtDialog);
    EXPECT_EQ(answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Each, MessageBoxes, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
