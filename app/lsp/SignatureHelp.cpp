/*
 * Builds signature help for the two scene-command forms. SignatureHelpAt reads only the bytes
 * before the cursor. Once a comma is typed, the first field picks the form: "bg" in any ASCII case
 * gives the background, and any number gives dialogue. The count of commas typed gives the active
 * parameter. SignatureOf turns a form into the protocol's signature, labelling each parameter by
 * its [begin, end) offsets into the joined label. SignatureHelp converts the client's position to
 * a byte offset on its line.
 */
#include "app/lsp/SignatureHelp.h"

#include <algorithm>

#include "app/scene/ScriptReader.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "scenario/Characters.h"

namespace pellomir {

using Json = nlohmann::json;

namespace {

struct Field {
    const char* label;
    const char* documentation;
};

// Both forms have exactly four fields, in the order the command writes them.
struct Form {
    const char* documentation;
    Field fields[4];
};

constexpr Form kBackground = {
    "The background: the map, and the view point the preview centres on.",
    {{"bg", "The background command."},
     {"MAP", "The map's number: the first four characters of its file in Map/ (100 for 0100.d2m.zip)."},
     {"X", "The view point's X, in map pixels."},
     {"Y", "The view point's Y, in map pixels."}}};

constexpr Form kDialogue = {
    "A line of dialogue: the speaker's portrait, name and text in the dialogue window.",
    {{"CHARA", "The character's number (the list follows)."},
     {"IMAGE", "The portrait's number in the character's images; for 16, the NPC's id."},
     {"NAME", "The name shown above the text."},
     {"TEXT", "The text; </n> starts a new line, and a text with a space is put in double quotes."}}};

// "0.Ferro, 1.Quenna, …, 16.NPC": the picker's items.
std::string CharacterList()
{
    std::string list;
    for (const CharacterEntry& entry : Characters) list += (list.empty() ? "" : ", ") + std::string(entry.item);
    return list;
}

// Each parameter's label is an offset pair into the comma-joined label. For kBackground the label
// is "bg,MAP,X,Y": MAP begins at 3 after "bg,", so its pair is {3, 6}.
Json SignatureOf(const Form& form)
{
    std::string label;
    Json parameters = Json::array();
    for (const Field& field : form.fields) {
        if (!label.empty()) label += ',';
        const size_t begin = label.size();
        label += field.label;
        std::string documentation = field.documentation;
        // The dialogue's first field lists the characters, built at call time from Characters
        // because a constexpr Form cannot hold that text.
        if (&form == &kDialogue && &field == &form.fields[0]) documentation = "The character: " + CharacterList() + ".";
        parameters.push_back({{"label", {begin, label.size()}}, {"documentation", documentation}});
    }
    return {{"label", label}, {"documentation", form.documentation}, {"parameters", std::move(parameters)}};
}

}  // namespace

Json SignatureHelpAt(std::string_view line, size_t offset)
{
    offset = std::min(offset, line.size());
    const std::string_view typed = line.substr(0, offset);
    const size_t comma = typed.find(',');
    if (comma == std::string_view::npos) return nullptr;  // the command is not told yet
    const std::string_view first = TrimScriptBlanks(typed.substr(0, comma));
    int32_t number = 0;
    const Form* form = nullptr;
    // "bg" is tested before the number, so a line whose first field is not a number and not "bg"
    // gets no help.
    if (LowerAscii(first) == "bg") form = &kBackground;
    else if (TryStrToInt(first, number)) form = &kDialogue;
    if (form == nullptr) return nullptr;
    const auto commas = static_cast<size_t>(std::count(typed.begin(), typed.end(), ','));
    // Commas inside the text keep TEXT active: "2,3,Name,a,b" has four commas, and 4 is clamped to
    // parameter 3.
    const size_t active = std::min<size_t>(commas, 3);
    return {{"signatures", Json::array({SignatureOf(*form)})}, {"activeSignature", 0}, {"activeParameter", active}};
}

Json SignatureHelp(const DocumentSnapshot& document, const Json& params, FeatureContext& context)
{
    const ClientPosition position = PositionOf(Member(params, "position"));
    // A position outside the document gives no help rather than an error.
    if (position.line < 0 || position.line >= static_cast<int64_t>(document.LineCount())) return nullptr;
    const auto line = static_cast<size_t>(position.line);
    return SignatureHelpAt(document.Line(line), document.Script().OffsetOf(position, context.client.encoding));
}

}  // namespace pellomir
