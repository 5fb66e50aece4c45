// The script checker's measure of a dialogue text: the window's own text check, laid out in the
// dialogue font, so a script line and the window's memo warn about the same texts.
#pragma once

#include <string>

#include "app/scene/ScriptCheck.h"

namespace pellomir {

// `text`: UTF-8, lines separated by CR LF. Needs a QGuiApplication (the fonts).
TextFit MeasureDialogueTextFit(const std::string& text);

}  // namespace pellomir
