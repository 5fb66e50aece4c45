/*
 * Finds each line in the open scripts that names the same character, portrait, speaker name or map
 * as the field under the cursor. ReferencesAt turns the line part under the byte offset into a
 * Target. Match then tests every line of every script against it and gives the trimmed span to
 * report. References only gathers the open scripts and turns the client's position into that byte
 * offset.
 */
#include "app/lsp/References.h"

#include <optional>
#include <string>

#include "app/lsp/ProtocolValues.h"
#include "app/lsp/ScriptLineParts.h"
#include "scenario/Characters.h"

namespace pellomir {

using Json = nlohmann::json;

namespace {

// What is looked for: a part of a given kind, with the fields that must agree.
struct Target {
    // Character and portrait targets set chara and image, map targets set map, and name targets
    // set name; the other fields stay empty.
    LinePartKind part;
    std::optional<int32_t> chara, image, map;
    std::string name;
};

// The field of `line` that matches `target`, as [begin, end); nullopt when it does not.
std::optional<std::pair<size_t, size_t>> Match(std::string_view line, const Target& target)
{
    // Map targets are looked for on background lines only, and every other kind on dialogue lines
    // only.
    const bool background = target.part == LinePartKind::Map;
    const ScriptLineKind wanted = background ? ScriptLineKind::Background : ScriptLineKind::Dialogue;
    if (ClassifyScriptLine(TrimScriptBlanks(line)) != wanted) return std::nullopt;
    const LineFields fields = FieldsOf(line);
    switch (target.part) {
    case LinePartKind::Map:
        if (FieldNumber(line, fields, 1) != target.map) return std::nullopt;
        return FieldSpan(line, fields, 1);
    case LinePartKind::Character:
    case LinePartKind::Portrait: {
        // A field that is missing or not a number gives nullopt, which never equals the target's
        // number, so such lines are skipped.
        if (FieldNumber(line, fields, 0) != target.chara) return std::nullopt;
        // An NPC is its id; a portrait is its character's image.
        const bool byImage = target.part == LinePartKind::Portrait || target.chara == NpcCharaType;
        if (byImage && FieldNumber(line, fields, 1) != target.image) return std::nullopt;
        return FieldSpan(line, fields, target.part == LinePartKind::Portrait ? 1 : 0);
    }
    case LinePartKind::Name:
        if (fields.begin.size() < 3 || FieldText(line, fields, 2) != target.name) return std::nullopt;
        return FieldSpan(line, fields, 2);
    default: return std::nullopt;
    }
}

}  // namespace

Json ReferencesAt(const std::vector<const OpenScript*>& scripts, const OpenScript& script, size_t line,
                  size_t offset, PositionEncoding encoding)
{
    Json locations = Json::array();
    if (line >= script.LineCount()) return locations;
    const std::string& text = script.Line(line);
    const LineFields fields = FieldsOf(text);
    std::optional<Target> target;
    for (const LinePart& part : PartsOfLine(text)) {
        // Both ends count, so a caret just after a field's last character still picks that field.
        if (offset < part.begin || offset > part.end) continue;
        switch (part.kind) {
        case LinePartKind::Map: target = Target{part.kind, {}, {}, FieldNumber(text, fields, 1), {}}; break;
        case LinePartKind::Character:
        case LinePartKind::Portrait:
            target = Target{part.kind, FieldNumber(text, fields, 0), FieldNumber(text, fields, 1), {}, {}};
            // A character needs a numeric first field, and an NPC or a portrait also needs a
            // numeric image. Otherwise the target is dropped and the search goes on with the next
            // part. On "2,x,Ann,hi", the character part targets character 2, but the portrait part
            // gives nothing.
            if (!target->chara || ((target->chara == NpcCharaType || part.kind == LinePartKind::Portrait) && !target->image))
                target.reset();
            break;
        case LinePartKind::Name: target = Target{part.kind, {}, {}, {}, std::string(FieldText(text, fields, 2))}; break;
        default: break;
        }
        if (target) break;
    }
    // A heading, comment, text or coordinate under the cursor, or a map field that is not a
    // number, gives an empty array.
    if (!target || (target->part == LinePartKind::Map && !target->map)) return locations;
    // The cursor's own script is among these, so its own field is listed as well.
    for (const OpenScript* other : scripts) {
        for (size_t i = 0; i < other->LineCount(); ++i) {
            const std::string& candidate = other->Line(i);
            if (const auto span = Match(candidate, *target))
                locations.push_back(LocationValue(other->Uri(), candidate, i, span->first, span->second, encoding));
        }
    }
    return locations;
}

Json References(const DocumentSnapshot& document, const Json& params, FeatureContext& context)
{
    const ClientPosition position = PositionOf(Member(params, "position"));
    if (position.line < 0 || position.line >= static_cast<int64_t>(document.LineCount())) return Json::array();
    std::vector<const OpenScript*> scripts;
    for (const auto& [uri, open] : context.documents.All()) scripts.push_back(open.script.get());
    return ReferencesAt(scripts, document.Script(), static_cast<size_t>(position.line),
                        document.Script().OffsetOf(position, document.Encoding()), document.Encoding());
}

}  // namespace pellomir
