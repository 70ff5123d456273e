/*
 * Gives a QMenu a flat look: a tinted icon column, text beside it, shortcuts at the right and a
 * thin frame. apply hands a menu its own style object and font; Qt then asks pixelMetric and
 * sizeFromContents for the layout and calls drawPrimitive and drawControl to paint. Measuring and
 * painting share the constants below, so a change to one of them must suit both. Requests that do
 * not concern menus go on to QProxyStyle.
 */
#include "platform/FlatMenuStyle.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>

namespace platform {

namespace {

constexpr int kIconSize = 16;
constexpr int kTextGap = 6;        // between the icon column and the text
constexpr int kRightPadding = 16;  // room for a submenu arrow
constexpr int kShortcutGap = 16;   // between the text and its shortcut
constexpr int kMinItemHeight = 20;
constexpr int kSeparatorHeight = 5;

// Weighs each channel in whole numbers, rounding down: 30 percent of 0 with 255 gives 17850 / 100
// = 178. The percentage must lie in 0 to 100 to keep channels in range; alpha is not carried over.
QColor mix(const QColor& a, const QColor& b, int percentOfA) {
    const auto part = [percentOfA](int x, int y) {
        return (x * percentOfA + y * (100 - percentOfA)) / 100;
    };
    return QColor(part(a.red(), b.red()), part(a.green(), b.green()), part(a.blue(), b.blue()));
}

// Leaves antialiasing, pen and brush changed, so the caller has to save and restore the painter.
void drawCheck(QPainter* painter, const QRect& box, bool exclusive, const QColor& color) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (exclusive) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QRectF(box).center(), 3.0, 3.0);
        return;
    }
    QPainterPath tick;
    const QPointF c = QRectF(box).center();
    // The tick spans 8 by 6 pixels about the centre; y grows downwards, so the middle point is the
    // low corner.
    tick.moveTo(c + QPointF(-4, 0));
    tick.lineTo(c + QPointF(-1, 3));
    tick.lineTo(c + QPointF(4, -3));
    painter->setPen(QPen(color, 1.6));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
}

}  // namespace

// QProxyStyle's constructor takes a base style, not a parent, so the parent is set afterwards.
FlatMenuStyle::FlatMenuStyle(QObject* parent) { setParent(parent); }

void FlatMenuStyle::apply(QMenu* menu) {
    if (!menu) return;
    // QWidget::setStyle does not take ownership; having the menu as parent is what deletes the
    // style.
    menu->setStyle(new FlatMenuStyle(menu));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    menu->setFont(font);
}

// Reads the Active colours whatever the window's state, so the column does not change when the
// window loses focus.
QColor FlatMenuStyle::gutterColor(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window);
}

QColor FlatMenuStyle::selectionColor(const QPalette& palette) {
    // Seven tenths of the mix is the menu's background, which suits drawControl: it writes
    // selected items in the ordinary text colour.
    return mix(palette.color(QPalette::Active, QPalette::Highlight),
               palette.color(QPalette::Active, QPalette::Base), 30);
}

int FlatMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const {
    switch (metric) {
        // One pixel, the width of the outline that PE_FrameMenu draws; a thicker outline needs a
        // larger value here.
        case PM_MenuPanelWidth:
            return 1;
        case PM_MenuHMargin:
            return 0;
        case PM_MenuVMargin:
            return 1;
        case PM_SmallIconSize:
            // Other widgets asking through this style keep the base style's icon size.
            if (qobject_cast<const QMenu*>(widget)) return kIconSize;
            break;
        default:
            break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize FlatMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                      const QSize& contentsSize, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // The cast gives null for an option of another kind, so nothing below may use item before this
    // test.
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return {kIconColumnWidth, kSeparatorHeight};
    // The menu adds the shortcut column's own width after this.
    int width = kIconColumnWidth + kTextGap + contentsSize.width() + kRightPadding;
    // With contents 100 wide, an item takes the icon column plus 6 + 100 + 16 = 122 pixels, or 138
    // when a tab marks a shortcut.
    if (item->text.contains(u'\t')) width += kShortcutGap;
    // Contents 14 high give 18, raised to 20; contents 18 high give 22.
    return {width, qMax(contentsSize.height() + 4, kMinItemHeight)};
}

void FlatMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    switch (element) {
        case PE_PanelMenu:
            painter->fillRect(option->rect, option->palette.color(QPalette::Base));
            return;
        case PE_FrameMenu:
            painter->save();
            painter->setPen(option->palette.color(QPalette::Dark));
            painter->setBrush(Qt::NoBrush);
            // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's
            // size, so it is shrunk to stay inside.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void FlatMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Only items and the empty area are painted here; other controls, such as a menu's scroller,
    // stay with the base style.
    if (!item || (element != CE_MenuItem && element != CE_MenuEmptyArea)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QPalette& palette = item->palette;
    painter->save();
    // Disabled items keep the menu's background; only their text greys.
    painter->fillRect(item->rect, palette.color(QPalette::Active, QPalette::Base));
    if (element == CE_MenuEmptyArea) {
        // The margins around the items continue the icon column.
        const int left = proxy()->pixelMetric(PM_MenuPanelWidth, option, widget);
        // Starts past the panel's frame, so the tint does not cover the outline.
        painter->fillRect(QRect(left, item->rect.top(), kIconColumnWidth, item->rect.height()),
                          gutterColor(palette));
        painter->restore();
        return;
    }

    const QRect r = item->rect;
    const QRect gutter(r.left(), r.top(), kIconColumnWidth, r.height());
    // Painted before the selection, which runs across the whole row, icon column included.
    painter->fillRect(gutter, gutterColor(palette));
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->setPen(palette.color(QPalette::Mid));
        const int y = r.center().y();
        // QRect::right() is the last pixel inside, so adding 1 steps out of the column; the line
        // then begins exactly where the item texts do.
        painter->drawLine(gutter.right() + 1 + kTextGap, y, r.right(), y);
        painter->restore();
        return;
    }

    const bool enabled = item->state & State_Enabled;
    // A disabled item under the pointer is not highlighted.
    const bool selected = enabled && (item->state & State_Selected);
    if (selected) {
        const QRect box = r.adjusted(0, 0, -1, -1);
        painter->fillRect(box, selectionColor(palette));
        painter->setPen(palette.color(QPalette::Highlight));
        painter->drawRect(box);
    }

    const QColor textColor =
        palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    QRect iconBox(0, 0, kIconSize, kIconSize);
    iconBox.moveCenter(gutter.center());
    // An icon takes the place of the tick or dot, so a checked item with an icon shows its state
    // by a frame instead.
    if (!item->icon.isNull()) {
        const QIcon::Mode mode =
            !enabled ? QIcon::Disabled : (selected ? QIcon::Active : QIcon::Normal);
        item->icon.paint(painter, iconBox, Qt::AlignCenter, mode,
                         item->checked ? QIcon::On : QIcon::Off);
        if (item->checked) {
            painter->setPen(palette.color(QPalette::Highlight));
            // The outline covers 20 by 20 pixels around the 16-pixel icon, leaving a gap of one
            // pixel on each side.
            painter->drawRect(iconBox.adjusted(-2, -2, 1, 1));
        }
    } else if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
        drawCheck(painter, iconBox, item->checkType == QStyleOptionMenuItem::Exclusive, textColor);
    }

    int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip | Qt::TextShowMnemonic;
    // The ampersand is still taken out of the text; only the underline goes.
    if (!proxy()->styleHint(SH_UnderlineShortcut, item, widget)) flags |= Qt::TextHideMnemonic;
    const QRect textBox = r.adjusted(kIconColumnWidth + kTextGap, 0, -kRightPadding, 0);
    QString text = item->text;
    painter->setFont(item->font);
    painter->setPen(textColor);
    // For "Open\tCtrl+O", "Ctrl+O" is drawn at the right first, then the text is cut to "Open" for
    // the left. Both share one box, and the gap added in sizeFromContents keeps them apart.
    if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) {
        painter->drawText(textBox, flags | Qt::AlignRight, text.mid(tab + 1));
        text.truncate(tab);
    }
    painter->drawText(textBox, flags | Qt::AlignLeft, text);

    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOptionMenuItem arrow = *item;
        // Ten pixels wide and inside the right padding, where no text is laid out.
        arrow.rect = QRect(r.right() - kRightPadding + 4, r.top(), kRightPadding - 6, r.height());
        // The selected flag is left out, so the base style draws the same arrow on a highlighted
        // row.
        arrow.state = enabled ? State_Enabled : State_None;
        // Base styles differ in which of these two roles colours the arrow, so both are set.
        arrow.palette.setColor(QPalette::ButtonText, textColor);
        arrow.palette.setColor(QPalette::WindowText, textColor);
        proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
    }
    painter->restore();
}

}  // namespace platform
