#include "app/lsp/DocumentSymbols.h"

#include "app/lsp/FeatureSupport.h"
#include "app/lsp/LineDiagnostics.h"
#include "app/scene/Commands.h"
#include "platform/Format.h"

namespace pellomir {

namespace {

// What a line is, as the protocol's symbol kinds can say it: an act is a module of the script,
// a scene an object the lines after it act in, a line of dialogue an event in it.
constexpr int kSymbolHeading = 2;      // Module
constexpr int kSymbolBackground = 19;  // Object
constexpr int kSymbolDialogue = 24;    // Event

// The start of a dialogue text an outline shows.
constexpr size_t kShownTextCharacters = 30;

struct Entry {
    int kind = 0;
    int level = 0;  // 0 heading, 1 background, 2 dialogue
    size_t line = 0;
    std::string name;
    std::string detail;
};

Entry EntryOf(const DocumentSnapshot& document, size_t line)
{
    const std::string& text = document.Line(line);
    const std::string number = Format(" · line %zu", line + 1);
    if (const auto heading = HeadingOf(text)) return {kSymbolHeading, 0, line, (heading->empty() ? "＃" : *heading) + number, {}};
    const LineFields fields = FieldsOf(text);
    const std::string command = text.substr(fields.commandBegin, fields.commandEnd - fields.commandBegin);
    if (document.Kind(line) == ScriptLineKind::Background) return {kSymbolBackground, 1, line, command + number, {}};
    std::string name = command;
    try {
        const DialogueCommandArgs args = ParseDialogueCommand(command);
        name = (args.name.empty() ? std::string("(no name)") : args.name) + ": " + TextStart(args.text, kShownTextCharacters);
    } catch (const std::exception&) {
    }
    return {kSymbolDialogue, 2, line, name + number, command};
}

}  // namespace

Json DocumentSymbols(const DocumentSnapshot& document, const Json&, FeatureContext& context)
{
    std::vector<Entry> entries;
    for (size_t i = 0; i < document.LineCount(); ++i) {
        if (document.Kind(i) != ScriptLineKind::Other || HeadingOf(document.Line(i))) entries.push_back(EntryOf(document, i));
    }
    const auto lineRange = [&](size_t line) { return document.RangeJson(line, 0, document.Line(line).size()); };

    if (!context.client.hierarchicalSymbols) {
        Json symbols = Json::array();
        std::string container[2];
        for (const Entry& entry : entries) {
            Json symbol = {{"name", entry.name}, {"kind", entry.kind},
                           {"location", {{"uri", document.Uri()}, {"range", lineRange(entry.line)}}}};
            // The nearest enclosing entry: the scene of a dialogue line, else its act.
            for (int level = entry.level - 1; level >= 0; --level)
                if (!container[level].empty()) {
                    symbol["containerName"] = container[level];
                    break;
                }
            if (entry.level < 2) {
                container[entry.level] = entry.name;
                if (entry.level == 0) container[1].clear();
            }
            symbols.push_back(std::move(symbol));
        }
        return symbols;
    }

    // Each entry holds the ones after it of a deeper level, up to the next of its own level or
    // higher; its range runs to the last line it holds.
    Json root = Json::array();
    std::vector<Json*> open;  // the path of entries that may still take children
    std::vector<int> levels;
    const auto close = [&](int level) {
        while (!levels.empty() && levels.back() >= level) {
            open.pop_back();
            levels.pop_back();
        }
    };
    for (const Entry& entry : entries) {
        close(entry.level);
        Json symbol = {{"name", entry.name}, {"kind", entry.kind}, {"range", lineRange(entry.line)},
                       {"selectionRange", lineRange(entry.line)}};
        if (!entry.detail.empty()) symbol["detail"] = entry.detail;
        for (Json* owner : open) (*owner)["range"]["end"] = lineRange(entry.line)["end"];
        Json& list = open.empty() ? root : (*open.back())["children"];
        list.push_back(std::move(symbol));
        Json* added = &list.back();
        if (entry.level < 2) {
            (*added)["children"] = Json::array();
            open.push_back(added);
            levels.push_back(entry.level);
        }
    }
    return root;
}

}  // namespace pellomir
