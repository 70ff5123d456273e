/*
 * Tests the about box: its layout, the contact data and icon it shows, its links, and that a click
 * elsewhere closes it. The fixture opens a main window with contact settings of its own, builds
 * the box on it and replaces the opener of links with one that collects the addresses in a list,
 * so no browser or mail program starts. Tests then send mouse events to the box and look at that
 * list and at whether the box is still open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <ostream>
#include <vector>

#include "desktop/ProgramIcon.h"
#include "forms/LinkLabel.h"
#include "forms/Unit_gy.h"
#include "forms/Unit_sites.h"
#include "platform/UrlOpener.h"
#include "tests/support/TempDataFile.h"

namespace {

// Contact data of an installation other than the default one, so that the
// box can be seen to show the installation's own settings.
store::InstallSettings withContacts(store::InstallSettings s) {
    s.homepage = "home.example.org";
    s.email = "li.ming+site@example.org";
    s.telephone = "13912345678";
    return s;
}

// The main window on a prepared data file and an about box over it; links
// reach a recording double instead of the system.
class AboutDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousOpener_ =
            platform::setUrlOpener([this](const QUrl& url) { opened.push_back(url); });
        main.FormCreate();
        about = std::make_unique<TForm_gy>(main);
    }

    void TearDown() override {
        about.reset();
        // The replacement opener captures this fixture, so the earlier one has to be put back
        // before the fixture is gone; otherwise a later test could call into a destroyed object.
        platform::setUrlOpener(previousOpener_);
    }

    // main is initialised from file, so file has to stay declared before it.
    TempDataFile file;
    TForm_sites main{QString::fromStdString(file.basePath()), withContacts(file.settings())};
    std::unique_ptr<TForm_gy> about;
    std::vector<QUrl> opened;

  private:
    platform::UrlOpenFn previousOpener_;
};

TEST_F(AboutDialogTest, ShowsTheInstallationsContactData) {
    EXPECT_EQ(about->windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(about->size(), QSize(248, 109));
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(about->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    struct Expected {
        const char* name;
        const char* text;
        const char* hint;
        QRect bounds;
    };
    const Expected labels[] = {
        {"Label_bwl", "青梧网站收藏 2.0", "", {12, 16, 115, 12}},
        {"Label_zhy", "主页：home.example.org", "访问主页", {12, 39, 132, 12}},
        {"Label_email", "电邮：li.ming+site@example.org", "给作者发邮件", {12, 62, 131, 12}},
        {"Label_tel", "手机：13912345678 微信同 支持定制", "", {12, 85, 251, 12}},
    };
    for (const Expected& e : labels) {
        auto* l = about->findChild<QLabel*>(QString::fromLatin1(e.name));
        ASSERT_NE(l, nullptr) << e.name;
        EXPECT_EQ(l->text(), QString::fromUtf8(e.text)) << e.name;
        EXPECT_EQ(l->toolTip(), QString::fromUtf8(e.hint)) << e.name;
        EXPECT_EQ(l->geometry(), e.bounds) << e.name;
    }
    EXPECT_EQ(about->Image->geometry(), QRect(188, 15, 32, 32));
    ASSERT_FALSE(about->Image->pixmap().isNull());
    // Measured in device-independent units: on a display scaled by 2, a pixmap of 64 x 64 pixels
    // still counts as 32 x 32.
    EXPECT_EQ(about->Image->pixmap().deviceIndependentSize(), QSizeF(32, 32));
}

// Brings pixmaps to one pixel format, so that two images compare by their pixels and not by how
// each was stored.
QImage argb(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Sets the application's icon for as long as it lives.
class ApplicationIcon {
  public:
    // previous_ is set in the initialiser list, before the body replaces the icon, so the
    // destructor restores what was there.
    explicit ApplicationIcon(const QIcon& icon) : previous_(QApplication::windowIcon()) {
        QApplication::setWindowIcon(icon);
    }
    ~ApplicationIcon() { QApplication::setWindowIcon(previous_); }

  private:
    QIcon previous_;
};

TEST_F(AboutDialogTest, ShowsTheProgramsIconOnceTheApplicationHasIt) {
    // Other tests of this process may have given the application its icon.
    QImage generic;
    {
        // Each case builds a new box while its icon is set, because the box from SetUp was built
        // before either. The inner scope ends first, so the empty icon is gone before the
        // program's icon is set.
        const ApplicationIcon none{QIcon()};
        generic = argb(TForm_gy(main).Image->pixmap());
    }
    const ApplicationIcon icon(desktop::programIcon());
    const TForm_gy withIcon(main);
    const QImage shown = argb(withIcon.Image->pixmap());
    EXPECT_EQ(shown.size(), QSize(32, 32));
    EXPECT_EQ(shown, argb(desktop::programIcon().pixmap(QSize(32, 32))));
    EXPECT_NE(shown, generic);
}

TEST_F(AboutDialogTest, HomepageLinkOpensTheHostOverHttp) {
    about->show();
    QTest::mouseClick(about->Label_zhy, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://home.example.org"));
    EXPECT_TRUE(about->isVisible());
}

TEST_F(AboutDialogTest, MailLinkCarriesTheChineseSubjectAsUtf8) {
    about->show();
    QTest::mouseClick(about->Label_email, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    const QUrl& url = opened[0];
    // The plus sign of the address stays as it is, while the four Chinese characters of the
    // subject take three UTF-8 bytes each, hence twelve escapes.
    EXPECT_EQ(
        url.toEncoded(),
        QByteArray("mailto:li.ming+site@example.org?subject=%E7%BD%91%E5%8F%8B%E6%9D%A5%E4%BF%A1"));
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("li.ming+site@example.org"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("网友来信"));
    EXPECT_TRUE(about->isVisible());
}

TEST_F(AboutDialogTest, LinksTurnBlueAndUnderlinedWhileTheMouseIsOverThem) {
    for (forms::LinkLabel* link : {about->Label_zhy, about->Label_email}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_FALSE(link->font().underline());

        // The events go straight to the label and are handled before sendEvent returns, so the
        // result does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(link, &enter);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_TRUE(link->font().underline());

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_FALSE(link->font().underline());
    }
}

struct ClickCase {
    const char* name;
    const char* what;
    const char* child;  // nullptr: the background
    QPoint at;          // where on the background
};

// The test library finds this function by the argument's type and prints the parameter with it, so
// it must stay in the namespace of ClickCase.
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.what; }

class AboutDialogClickTest : public AboutDialogTest,
                             public ::testing::WithParamInterface<ClickCase> {};

TEST_P(AboutDialogClickTest, AClickOutsideTheLinksCloses) {
    const ClickCase& c = GetParam();
    about->show();
    ASSERT_TRUE(about->isVisible());
    QWidget* target = about.get();
    if (c.child) {
        target = about->findChild<QWidget*>(QString::fromLatin1(c.child));
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton);
    } else {
        // The point (200, 70) lies right of the mail label, which ends at x 143, below the icon,
        // which ends at y 47, and above the phone line, which starts at y 85. This check stops the
        // test if a changed layout puts a child there.
        ASSERT_EQ(about->childAt(c.at), nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, c.at);
    }
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(about->result(), QDialog::Rejected);
    EXPECT_TRUE(opened.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AboutDialogClickTest,
    ::testing::Values(ClickCase{"ContactLine", "contact line", "Label_tel", {}},
                      ClickCase{"Title", "title", "Label_bwl", {}},
                      ClickCase{"Icon", "icon", "Image", {}},
                      ClickCase{"Background", "background", nullptr, {200, 70}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AboutDialogTest, IsCentredOnTheMainWindow) {
    main.setGeometry(150, 120, 500, 400);
    main.show();
    about->show();
    const QPoint offset = about->frameGeometry().center() - main.frameGeometry().center();
    // Centres are rounded to whole pixels, so a small offset is allowed: 1 across and 1 down add
    // up to 2 and pass.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

}  // namespace
