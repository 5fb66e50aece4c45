// How a failure reaches the person at the window: one message box with the program's title, an
// error icon and OK. The window takes the sink as a value so tests can read the messages.
#pragma once

#include <QString>

#include <exception>
#include <functional>

#include "app/scene/ErrorMessage.h"

class QWidget;

namespace pellomir {

using MessageSink = std::function<void(const QString& message)>;

// The modal box: caption "Pellomir", error icon, OK.
void ShowErrorBox(QWidget* parent, const QString& message);

// The one place where a slot of the window ends: its body runs, and an exception that leaves it
// (whatever its type) is shown through the sink as the message box words it. No exception ever
// goes on into Qt's signal delivery. The window makes one and lends it to every feature.
class SlotGuard {
public:
    explicit SlotGuard(MessageSink show) : show_(std::move(show)) {}

    template <typename Body>
    void operator()(Body&& body) const
    {
        try {
            body();
        } catch (const std::exception& error) {
            Show(error);
        } catch (...) {
            ShowUnknown();
        }
    }

    void Show(const std::exception& error) const;

private:
    void ShowUnknown() const;

    MessageSink show_;
};

}  // namespace pellomir
