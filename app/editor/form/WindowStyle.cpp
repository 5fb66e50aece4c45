#include "app/editor/form/WindowStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

// The program's pictures are compiled into the window's static library, whose object with them
// no code refers to: without this reference the linker leaves it out and ":/" is empty. (Outside
// any namespace, as Qt declares the function it calls.)
static void LoadProgramResources()
{
    Q_INIT_RESOURCE(pellomir);
}

namespace pellomir {

namespace {

constexpr int kListRowPixels = 12;

class WindowStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_ItemViewItem && IsDropDownList(widget)) result.setHeight(kListRowPixels);
        return result;
    }

    // A scroll bar that has the focus shows it, as a focused control does: a dotted frame around
    // its thumb, however the focus came (the application's style marks no scroll bar, and other
    // controls only after a Tab).
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control != CC_ScrollBar || !(option->state & State_HasFocus)) return;
        QRect mark = subControlRect(control, option, SC_ScrollBarSlider, widget).adjusted(1, 1, -2, -2);
        if (mark.width() < 3 || mark.height() < 3) mark = option->rect.adjusted(1, 1, -2, -2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(option->palette.color(QPalette::WindowText), 1, Qt::DotLine));
        painter->drawRect(mark);
        painter->restore();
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
    if (dynamic_cast<WindowStyle*>(QApplication::style())) return;
    QApplication::setStyle(new WindowStyle(QApplication::style()->name()));
}

namespace {

void NameDesktopEntry()
{
    QApplication::setDesktopFileName(QStringLiteral("org.pellomir.pellomir"));
}

void SetIcon()
{
    LoadProgramResources();
    // Read as the PNG it is: an icon made from a file name first asks every image format
    // plug-in whether it can read it, which loads them all.
    QApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/pellomir.png"), "PNG")));
}

// Watches for the window's first paint, then sets the icon at the next turn of the event loop
// and goes.
class IconOnceShown final : public QObject {
public:
    explicit IconOnceShown(QWidget& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!posted_ && event->type() == QEvent::Paint && widget != nullptr && widget->window() == &window_) {
            posted_ = true;
            QTimer::singleShot(0, this, [this] {
                SetIcon();
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget& window_;
    bool posted_ = false;
};

}  // namespace

void UseWindowIcon()
{
    SetIcon();
    NameDesktopEntry();
}

void UseWindowIconOnceShown(QWidget& window)
{
    NameDesktopEntry();
    QCoreApplication::instance()->installEventFilter(new IconOnceShown(window));
}

}  // namespace pellomir
