#include "app/lsp/ProtocolValues.h"

namespace pellomir {

Json PositionValue(std::string_view text, size_t line, size_t offset, PositionEncoding encoding)
{
    return {{"line", line}, {"character", UnitsBefore(text, offset, encoding)}};
}

Json RangeValue(std::string_view text, size_t line, size_t begin, size_t end, PositionEncoding encoding)
{
    return {{"start", PositionValue(text, line, begin, encoding)}, {"end", PositionValue(text, line, end, encoding)}};
}

Json LocationValue(const std::string& uri, std::string_view text, size_t line, size_t begin, size_t end,
                   PositionEncoding encoding)
{
    return {{"uri", uri}, {"range", RangeValue(text, line, begin, end, encoding)}};
}

}  // namespace pellomir
