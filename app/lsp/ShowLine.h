// The command pellomir.showLine (the document's URI, a line from 0): the running window shows the
// line's scene as the editor holds it, the last background line at or above it and its dialogue
// from the held text, marked unsaved there when the text is not the file's; a window is started
// on the line when none runs. What cannot be done is the request's error, with its reason.
#pragma once

#include "app/lsp/Feature.h"

namespace pellomir {

Json ShowLine(const Json& arguments, FeatureContext& context);

}  // namespace pellomir
