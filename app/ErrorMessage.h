// How a failure reaches the person at the window: one message box with the program's title, an
// error icon and OK. The window takes the sink as a value so tests can read the messages.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace pellomir {

using MessageSink = std::function<void(const QString& message)>;

// The message as the box shows it: a full stop is appended when the last byte sorts after "."
// (so after a letter, a digit or a Japanese character, but not after ")" or "."). In UTF-8 a
// non-ASCII character ends in a byte above 0x7F, so the rule reads the same as in Shift-JIS.
std::string WithFullStop(const std::string& message);

// The text of a caught exception: its message, "Out of memory" for an allocation failure.
std::string MessageOf(const std::exception& error);

// The modal box: caption "Pellomir", error icon, OK.
void ShowErrorBox(QWidget* parent, const QString& message);

}  // namespace pellomir
