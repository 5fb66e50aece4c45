// How a failure reaches the person at the window: one message box with the program's title, an
// error icon and OK. The window takes the sink as a value so tests can read the messages.
#pragma once

#include <QString>

#include <functional>

#include "app/scene/ErrorMessage.h"

class QWidget;

namespace pellomir {

using MessageSink = std::function<void(const QString& message)>;

// The modal box: caption "Pellomir", error icon, OK.
void ShowErrorBox(QWidget* parent, const QString& message);

}  // namespace pellomir
