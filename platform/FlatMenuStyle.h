#pragma once

#include <QColor>
#include <QProxyStyle>

class QMenu;
class QPalette;

namespace platform {

// Menus in a flat look over the application's style: a light grey icon
// column on the left, a flat selection box instead of raised frames, and the
// menu font Tahoma at 11 pixels (another face where Tahoma is missing).
class FlatMenuStyle : public QProxyStyle {
    Q_OBJECT

  public:
    static constexpr int kIconColumnWidth = 24;

    explicit FlatMenuStyle(QObject* parent = nullptr);

    // Gives the menu its own instance of this style, owned by the menu, and
    // the menu font. Submenus need their own call.
    static void apply(QMenu* menu);

    static QColor gutterColor(const QPalette& palette);
    static QColor selectionColor(const QPalette& palette);

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace platform
