// textDocument/codeAction on a background or dialogue line: "Show in Pellomir", which shows the
// line's scene as the editor holds it in the running window (the command pellomir.showLine).
#pragma once

#include "app/lsp/Feature.h"

namespace pellomir {

inline constexpr const char* kShowLineCommand = "pellomir.showLine";
inline constexpr const char* kShowLineTitle = "Show in Pellomir";
// The kinds of the server's own code actions: none is an edit.
inline constexpr const char* kShowLineKind = "pellomir.show";
inline constexpr const char* kFollowKind = "pellomir.follow";
inline constexpr const char* kOpenPictureKind = "pellomir.picture";
// The command that has the editor open a line's scene picture: the document's URI and the line.
inline constexpr const char* kOpenPictureCommand = "pellomir.openPicture";
inline constexpr const char* kOpenPictureTitle = "Open the scene picture";

Json CodeActions(const DocumentSnapshot& document, const Json& params, FeatureContext& context);

// pellomir.follow [URI, line, on]: follow mode on or off (turned over without `on`).
Json Follow(const Json& arguments, FeatureContext& context);
// pellomir.openPicture [URI, line]: the line's scene picture opened by the editor (showDocument).
Json OpenPicture(const Json& arguments, FeatureContext& context);

}  // namespace pellomir
