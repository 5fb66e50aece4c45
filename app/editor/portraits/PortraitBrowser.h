// The portrait browser as a feature of the editor window: it opens the browser's window (the
// Portraits… button, Ctrl+Shift+P from any window of the program), first where it covers the
// least of the editor and the script window, and brings the editor to the front when the writer
// confirms a choice there (Enter, a double-click).
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QWidget;

namespace pellomir {

class EditorScene;
class PortraitWindow;
class SlotGuard;

class PortraitBrowser final : public QObject {
public:
    PortraitBrowser(EditorScene& scene, QWidget& editorWindow, const std::vector<QPushButton*>& openButtons,
                    const SlotGuard& guard);
    ~PortraitBrowser() override;

    // Shows the browser's window and brings it to the front.
    void Open();
    // The browser's window once it was opened, else null.
    PortraitWindow* Window() const { return window_.get(); }

private:
    PortraitWindow& MakeWindow();
    void Place(PortraitWindow& window) const;

    EditorScene& scene_;
    QWidget& editorWindow_;
    const SlotGuard& guard_;
    std::unique_ptr<PortraitWindow> window_;
};

}  // namespace pellomir
