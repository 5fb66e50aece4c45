#include "app/lsp/SemanticTokens.h"

#include <algorithm>
#include <iterator>

#include "app/lsp/ProtocolValues.h"
#include "app/lsp/ScriptLineParts.h"

namespace pellomir {

using Json = nlohmann::json;

namespace {

// The type of each LinePartKind, in the enum's order; the legend lists each type once.
constexpr const char* kTypeOfPart[] = {
    "keyword",     // Keyword
    "enum",        // Map
    "number",      // Coordinate
    "class",       // Character
    "enumMember",  // Portrait
    "variable",    // Name
    "string",      // Text
    "regexp",      // LineBreak: set apart from the text it breaks, as an escape is
    "namespace",   // Heading
    "comment",     // Comment
    "function",    // CommandName
    "parameter",   // CommandArgument
};

static_assert(std::size(kTypeOfPart) == static_cast<size_t>(LinePartKind::CommandArgument) + 1);

uint32_t TypeNumber(LinePartKind kind)
{
    return static_cast<uint32_t>(kind);
}

// Code units of the UTF-8 bytes [from, to) of a line.
uint32_t UnitsBetween(std::string_view line, size_t from, size_t to, PositionEncoding encoding)
{
    if (encoding == PositionEncoding::Utf8) return static_cast<uint32_t>(to - from);
    uint32_t units = 0;
    for (size_t at = from; at < to; ++at) {
        const auto byte = static_cast<uint8_t>(line[at]);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;  // a four-byte character is a surrogate pair
    }
    return units;
}

}  // namespace

const std::vector<std::string>& SemanticTokenTypes()
{
    static const std::vector<std::string> types(std::begin(kTypeOfPart), std::end(kTypeOfPart));
    return types;
}

std::vector<uint32_t> SemanticTokenData(const OpenScript& script, size_t firstLine, size_t endLine,
                                        PositionEncoding encoding)
{
    endLine = std::min(endLine, script.LineCount());
    std::vector<uint32_t> data;
    size_t previousLine = 0;
    for (size_t i = firstLine; i < endLine; ++i) {
        const std::string& line = script.Line(i);
        size_t offset = 0;     // bytes counted so far in this line
        uint32_t units = 0;    // and their units
        uint32_t previousStart = 0;
        bool first = true;
        for (const LinePart& part : PartsOfLine(line)) {
            units += UnitsBetween(line, offset, part.begin, encoding);
            const uint32_t length = UnitsBetween(line, part.begin, part.end, encoding);
            data.push_back(static_cast<uint32_t>(first ? i - previousLine : 0));
            data.push_back(first ? units : units - previousStart);
            data.push_back(length);
            data.push_back(TypeNumber(part.kind));
            data.push_back(0);
            if (first) previousLine = i;
            first = false;
            previousStart = units;
            units += length;
            offset = part.end;
        }
    }
    return data;
}

Json SemanticTokensOf(const OpenScript& script, size_t firstLine, size_t endLine, PositionEncoding encoding)
{
    return {{"data", SemanticTokenData(script, firstLine, endLine, encoding)}};
}

Json SemanticTokensFull(const DocumentSnapshot& document, const Json&, FeatureContext&)
{
    return SemanticTokensOf(document.Script(), 0, document.LineCount(), document.Encoding());
}

Json SemanticTokensRange(const DocumentSnapshot& document, const Json& params, FeatureContext&)
{
    const auto [first, end] = LinesOfRange(Member(params, "range"));
    return SemanticTokensOf(document.Script(), first, end, document.Encoding());
}

Json SemanticTokensOffer()
{
    return {{"legend", {{"tokenTypes", SemanticTokenTypes()}, {"tokenModifiers", Json::array()}}},
            {"range", true},
            {"full", true}};
}

}  // namespace pellomir
