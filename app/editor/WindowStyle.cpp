/*
 * Puts a proxy over the application's style that drops every combo box's list below its box and
 * makes that list's rows 12 pixels high; the rest is left to the base style.
 */
#include "app/editor/WindowStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QProxyStyle>

namespace pellomir {

namespace {

constexpr int kListRowPixels = 12;

class WindowStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Zero turns off the menu-style popup laid over the box, so the list drops below it.
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        // Only rows of a combo box's own list are resized; other item views keep the style's
        // height.
        if (type == CT_ItemViewItem && IsDropDownList(widget)) result.setHeight(kListRowPixels);
        return result;
    }

private:
    // The list of a combo box lives in a frame of the box's own.
    static bool IsDropDownList(const QWidget* widget)
    {
        const QWidget* frame = widget ? widget->parentWidget() : nullptr;
        return frame && qobject_cast<const QComboBox*>(frame->parentWidget());
    }
};

}  // namespace

void UseWindowStyle()
{
    // A style that is already this one is not wrapped again.
    if (dynamic_cast<WindowStyle*>(QApplication::style())) return;
    // The proxy builds its base style from the current style's name.
    QApplication::setStyle(new WindowStyle(QApplication::style()->name()));
}

}  // namespace pellomir
