// The view scroll bars as keyboard controls, as scroll bar controls are on the window's own
// system: they take the focus (by Tab or a click) and move with the arrow, page, Home and End
// keys; Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down and Ctrl+Page Up switch the window's pages from
// them as from any control on a page. A move goes through the bar's own signal, as a click does.
#pragma once

#include <QObject>

class QScrollBar;
class QTabWidget;

namespace pellomir {

class ViewBarKeys final : public QObject {
public:
    ViewBarKeys(QScrollBar& horizontal, QScrollBar& vertical, QTabWidget& pages);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabWidget& pages_;
};

}  // namespace pellomir
