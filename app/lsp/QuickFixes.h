// Quick fixes: code actions of the kind "quickfix" that mend a line, each attached to the
// diagnostics of the line it answers:
//
//   ２，３，名前，本文 / bg 100,1,2   the command written as one: ASCII digits and commas, "bg,"
//   a character Shift-JIS lacks       the nearest one it has, where one is clear; a choice of
//                                     them where there are several
//   a text the window cuts            "</n>" where the window's right edge cuts a word; the lines
//                                     below the window moved to a dialogue line of their own
//   a portrait the character lacks    the character's nearest portrait (an NPC: the nearest id)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/lsp/DocumentStore.h"
#include "app/lsp/LineDiagnostics.h"
#include "app/lsp/OpenScript.h"
#include "app/lsp/Positions.h"
#include "app/lsp/ServerGame.h"

namespace pellomir {

// The fixes of line `line`, each with the diagnostics it answers as they were published.
nlohmann::json QuickFixesOf(const DocumentSnapshot& document, size_t line, ServerGame& game);

// The line written as the command it looks like (full-width digits, commas and letters of its
// numeric fields in ASCII, "bg 100" or "bg100" as "bg,100"); nullopt when that gives no command
// that parses, or changes nothing.
std::optional<std::string> LineAsCommand(std::string_view line);

// What may stand for a character Shift-JIS cannot hold: one when it is clear, several when the
// writer must choose, none when nothing is near.
std::vector<std::string> Cp932StandIns(std::string_view character);

}  // namespace pellomir
