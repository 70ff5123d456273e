#include "forms/Unit_gy.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QUrl>
#include <QUrlQuery>

#include "bound/Guard.h"
#include "forms/Fonts.h"
#include "forms/LinkLabel.h"
#include "forms/Unit_sites.h"
#include "platform/UrlOpener.h"

namespace {

template <typename L>
L* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
    auto* l = new L(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(forms::songti(12));
    l->setGeometry(left, top, width, 12);
    return l;
}

// The application's icon at 32 by 32; an icon that has no such size is
// scaled to it.
QPixmap applicationIcon(const QWidget* w) {
    const QSize size(32, 32);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = w->style()->standardIcon(QStyle::SP_ComputerIcon);
    QPixmap pixmap = icon.pixmap(size);
    if (pixmap.deviceIndependentSize().toSize() == size) return pixmap;
    return pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

TForm_gy::TForm_gy(TForm_sites& sites)
    : QDialog(&sites, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      homepage_(QString::fromStdString(sites.installSettings().homepage)),
      email_(QString::fromStdString(sites.installSettings().email)) {
    setObjectName(QStringLiteral("TForm_gy"));
    setWindowTitle(QStringLiteral("关于"));
    setFont(forms::songti(12));
    setFixedSize(248, 109);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    const QString telephone = QString::fromStdString(sites.installSettings().telephone);
    Label_bwl = label<QLabel>(this, "Label_bwl", QStringLiteral("青梧网站收藏 2.0"), 12, 16, 115);
    Label_zhy = label<forms::LinkLabel>(this, "Label_zhy", QStringLiteral("主页：") + homepage_, 12,
                                        39, 132);
    Label_zhy->setToolTip(QStringLiteral("访问主页"));
    Label_email = label<forms::LinkLabel>(this, "Label_email", QStringLiteral("电邮：") + email_,
                                          12, 62, 131);
    Label_email->setToolTip(QStringLiteral("给作者发邮件"));
    Label_tel = label<QLabel>(
        this, "Label_tel",
        QStringLiteral("手机：") + telephone + QStringLiteral(" 微信同 支持定制"), 12, 85, 251);

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(applicationIcon(this));
    Image->setGeometry(188, 15, 32, 32);

    connect(Label_zhy, &forms::LinkLabel::clicked, this,
            bound::guardedSlot(this, &TForm_gy::Label_zhyClick));
    connect(Label_email, &forms::LinkLabel::clicked, this,
            bound::guardedSlot(this, &TForm_gy::Label_emailClick));
}

TForm_gy::~TForm_gy() = default;

void TForm_gy::showModalFor(TForm_sites& sites) {
    TForm_gy dialog(sites);
    dialog.exec();
}

void TForm_gy::Label_zhyClick() { platform::openUrl(QUrl(QStringLiteral("http://") + homepage_)); }

void TForm_gy::Label_emailClick() {
    // Built in parts, so that the address stays the path and the Chinese
    // subject travels percent-encoded as UTF-8, as mail programs read it.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(email_);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("网友来信"));
    url.setQuery(query);
    platform::openUrl(url);
}

// The links act on their own clicks; any other click, on the background, the
// title, the contact line or the icon, closes the box. The labels leave
// their mouse events to the dialog, so that all of them arrive here.
bool TForm_gy::closesOnClick(const QPoint& at) const {
    const QWidget* hit = childAt(at);
    return hit != Label_zhy && hit != Label_email;
}

void TForm_gy::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && closesOnClick(event->position().toPoint());
    event->accept();
}

void TForm_gy::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint()) &&
                       closesOnClick(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) reject();
}
