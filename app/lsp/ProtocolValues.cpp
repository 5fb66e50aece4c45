/*
 * Builds the JSON position, range and location values from byte offsets in a line, with
 * UnitsBefore turning each offset into the client's units.
 */
#include "app/lsp/ProtocolValues.h"

#include <algorithm>
#include <cstdint>

#include "app/lsp/Protocol.h"

namespace pellomir {

Json PositionValue(std::string_view text, size_t line, size_t offset, PositionEncoding encoding)
{
    return {{"line", line}, {"character", UnitsBefore(text, offset, encoding)}};
}

Json RangeValue(std::string_view text, size_t line, size_t begin, size_t end, PositionEncoding encoding)
{
    return {{"start", PositionValue(text, line, begin, encoding)}, {"end", PositionValue(text, line, end, encoding)}};
}

std::pair<size_t, size_t> LinesOfRange(const Json& range)
{
    const ClientPosition start = PositionOf(Member(range, "start")), end = PositionOf(Member(range, "end"));
    // The end line is clamped to [-1, INT32_MAX] before adding one: start 3 and end 5 give [3, 6),
    // and a negative end gives an end of 0.
    return {static_cast<size_t>(std::max<int64_t>(start.line, 0)),
            static_cast<size_t>(std::clamp<int64_t>(end.line, -1, INT32_MAX) + 1)};
}

Json LocationValue(const std::string& uri, std::string_view text, size_t line, size_t begin, size_t end,
                   PositionEncoding encoding)
{
    return {{"uri", uri}, {"range", RangeValue(text, line, begin, end, encoding)}};
}

}  // namespace pellomir
