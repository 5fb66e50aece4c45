// The protocol's small values that every feature writes: positions and ranges of a held line,
// counted in the negotiated units, and locations in a document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/lsp/Positions.h"

namespace pellomir {

using Json = nlohmann::json;

// Byte `offset` of the UTF-8 `text` of line `line`, as {line, character}.
Json PositionValue(std::string_view text, size_t line, size_t offset, PositionEncoding encoding);

// Bytes [begin, end) of line `line`, as {start, end}.
Json RangeValue(std::string_view text, size_t line, size_t begin, size_t end, PositionEncoding encoding);

// The lines a protocol Range covers, as [first, end): its end's line counts too, since a range
// that ends inside a line shows part of it.
std::pair<size_t, size_t> LinesOfRange(const Json& range);

// The same range in the document `uri`.
Json LocationValue(const std::string& uri, std::string_view text, size_t line, size_t begin, size_t end,
                   PositionEncoding encoding);

}  // namespace pellomir
