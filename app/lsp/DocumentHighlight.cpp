/*
 * Finds every line that shares the speaker or map of the line under the cursor. KeyOf reduces a
 * background line to its map number, and a dialogue line to its character number plus the NPC id
 * when the character is the NPC type. HighlightsAt builds the key of the asked line and scans the
 * whole script for lines of the same kind with an equal key. DocumentHighlight checks the position
 * and reports the cursor to follow mode before it answers.
 */
#include "app/lsp/DocumentHighlight.h"

#include <optional>

#include "app/lsp/ProtocolValues.h"
#include "app/lsp/ScriptLineParts.h"
#include "scenario/Characters.h"

namespace pellomir {

using Json = nlohmann::json;

namespace {

// The protocol's DocumentHighlightKind.Text.
constexpr int kHighlightText = 1;

// Who speaks on a dialogue line, or which map a background shows: equal keys are highlighted
// together. The NPC entry speaks as many people as the table has ids.
struct Key {
    // The kind keeps a background key apart from a dialogue key with the same number.
    HeldLineKind kind = HeldLineKind::Blank;
    int32_t first = 0;
    // Set only for the NPC character, where it holds the NPC id from the image field.
    std::optional<int32_t> second;
    bool operator==(const Key&) const = default;
};

// A line whose keyed field does not read as a number has no key: it is neither highlighted from
// nor matched.
std::optional<Key> KeyOf(std::string_view line, const LineFields& fields, HeldLineKind kind)
{
    if (kind == HeldLineKind::Background) {
        const auto map = FieldNumber(line, fields, 1);
        if (!map) return std::nullopt;
        return Key{kind, *map, std::nullopt};
    }
    if (kind != HeldLineKind::Dialogue) return std::nullopt;
    const auto chara = FieldNumber(line, fields, 0);
    if (!chara) return std::nullopt;
    Key key{kind, *chara, std::nullopt};
    if (*chara == NpcCharaType) {
        key.second = FieldNumber(line, fields, 1);
        if (!key.second) return std::nullopt;
    }
    return key;
}

}  // namespace

Json HighlightsAt(const OpenScript& script, size_t line, PositionEncoding encoding)
{
    Json highlights = Json::array();
    if (line >= script.LineCount()) return highlights;
    const std::string& at = script.Line(line);
    const HeldLineKind kind = KindOfHeldLine(at);
    // Only background and dialogue lines have keys; any other line gets an empty list.
    if (kind != HeldLineKind::Background && kind != HeldLineKind::Dialogue) return highlights;
    const std::optional<Key> wanted = KeyOf(at, FieldsOf(at), kind);
    if (!wanted) return highlights;
    for (size_t i = 0; i < script.LineCount(); ++i) {
        const std::string& text = script.Line(i);
        // Lines of the other kind are passed over before their fields are read.
        if (ClassifyScriptLine(TrimScriptBlanks(text)) != (kind == HeldLineKind::Background ? ScriptLineKind::Background
                                                                                            : ScriptLineKind::Dialogue))
            continue;
        const LineFields fields = FieldsOf(text);
        if (KeyOf(text, fields, kind) != wanted) continue;
        // The background's "bg,MAP", the dialogue's "CHARA,IMAGE,NAME".
        const size_t last = kind == HeldLineKind::Background ? 1 : 2;
        // Lines with fewer fields end at their last field; "16,5" ends after the 5. KeyOf's
        // success means field 0 exists, so the index never underflows.
        const size_t end = FieldSpan(text, fields, std::min(last, fields.begin.size() - 1)).second;
        // The range starts at the command's first byte, past any leading blanks.
        highlights.push_back({{"range", RangeValue(text, i, fields.commandBegin, end, encoding)}, {"kind", kHighlightText}});
    }
    return highlights;
}

Json DocumentHighlight(const DocumentSnapshot& document, const Json& params, FeatureContext& context)
{
    const ClientPosition position = PositionOf(Member(params, "position"));
    // A line outside the document gets an empty list and is not reported to follow mode.
    if (position.line < 0 || position.line >= static_cast<int64_t>(document.LineCount())) return Json::array();
    const auto line = static_cast<size_t>(position.line);
    // The cursor is reported even when the line has nothing to highlight.
    context.follow.CursorAt(document.Uri(), line);
    return HighlightsAt(document.Script(), line, document.Encoding());
}

}  // namespace pellomir
