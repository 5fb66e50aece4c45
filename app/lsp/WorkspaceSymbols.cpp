/*
 * Answers workspace/symbol over the .txt scripts under the workspace folders and the documents the
 * editor holds. ScriptSymbolsOf turns one script's lines into symbols. Each heading becomes a
 * module, and each background line becomes an event named with its line number. Each dialogue
 * speaker's name becomes an object once per script, and every symbol takes the latest heading as
 * its container. WorkspaceSymbolIndex walks the folders at most once every kWalkAge and rereads
 * only files whose stamp changed. Query lists held documents from their held text first, then the
 * indexed files not held. It filters names by a case-insensitive subsequence match, up to a limit.
 */
#include "app/lsp/WorkspaceSymbols.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "app/lsp/Feature.h"
#include "app/lsp/ScriptLineParts.h"
#include "app/lsp/Uri.h"
#include "app/scene/ScriptDocument.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace pellomir {

using Json = nlohmann::json;

namespace {

namespace fs = std::filesystem;

// The protocol's SymbolKind values for Module, Event and Object.
constexpr int kSymbolModule = 2;
constexpr int kSymbolEvent = 24;
constexpr int kSymbolObject = 19;

// How long a walk of the folders is trusted before new scripts are looked for again.
constexpr auto kWalkAge = std::chrono::seconds(2);

// Only ASCII letters fold, so bytes of non-ASCII UTF-8 text must match exactly.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsScriptFileName(const std::string& name)
{
    // The name must be longer than ".txt" itself, and the suffix is compared in lower case, so
    // "A.TXT" counts.
    return name.size() > 4 && LowerAscii(name.substr(name.size() - 4)) == ".txt";
}

std::vector<std::string> LinesOfFile(const std::string& path)
{
    // The file is read in binary so its bytes reach ScriptDocument unchanged, and ScriptDocument
    // does the line splitting.
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const ScriptDocument document(bytes);
    std::vector<std::string> lines;
    lines.reserve(document.LineCount());
    for (size_t i = 0; i < document.LineCount(); ++i) lines.push_back(document.LineText(i));
    return lines;
}

}  // namespace

std::vector<ScriptSymbol> ScriptSymbolsOf(const std::vector<std::string>& lines)
{
    std::vector<ScriptSymbol> symbols;
    std::set<std::string> named;
    std::string heading;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const HeldLineKind kind = KindOfHeldLine(line);
        // Each symbol spans line i from column 0 to the line's end. It stores both the UTF-16 and
        // the UTF-8 end, so Query can pick one by the client's encoding.
        const auto add = [&](std::string name, int symbolKind) {
            symbols.push_back({std::move(name), symbolKind, i, UnitsBefore(line, line.size(), PositionEncoding::Utf16),
                               static_cast<int64_t>(line.size()), heading});
        };
        if (kind == HeldLineKind::Heading) {
            heading = HeadingTitle(line);
            // A heading with an empty title is named by its trimmed line.
            add(heading.empty() ? std::string(TrimScriptBlanks(line)) : heading, kSymbolModule);
            // `heading` was just set to this heading's own title, so the container is cleared
            // rather than naming the heading after itself.
            symbols.back().container.clear();
        } else if (kind == HeldLineKind::Background) {
            add(Format("%s (line %zu)", std::string(TrimScriptBlanks(line)).c_str(), i + 1), kSymbolEvent);
        } else if (kind == HeldLineKind::Dialogue) {
            const LineFields fields = FieldsOf(line);
            const std::string name(FieldText(line, fields, 2));
            // Only a dialogue line with at least four fields and a non-empty name gives a speaker.
            // The set keeps each name to its first line in the script.
            if (fields.begin.size() >= 4 && !name.empty() && named.insert(name).second) add(name, kSymbolObject);
        }
    }
    return symbols;
}

// The query's characters must appear in the name in order, not necessarily together. "dk" matches
// "Dovik": D takes d, and k takes k. An empty query matches every name.
bool MatchesSymbolQuery(std::string_view name, std::string_view query)
{
    size_t at = 0;
    for (const char c : name) {
        if (at == query.size()) break;
        if (FoldAscii(c) == FoldAscii(query[at])) ++at;
    }
    return at == query.size();
}

void WorkspaceSymbolIndex::SetFolders(std::vector<std::string> folders)
{
    folders_ = std::move(folders);
    // Clearing the flag makes the next Refresh walk the new folders at once, whatever the last
    // walk's age.
    everWalked_ = false;
}

void WorkspaceSymbolIndex::Refresh()
{
    const auto now = std::chrono::steady_clock::now();
    // Between walks the same paths are kept, but every call still checks their stamps below.
    if (!everWalked_ || now - walked_ >= kWalkAge) {
        everWalked_ = true;
        walked_ = now;
        paths_.clear();
        for (const std::string& folder : folders_) {
            std::error_code error;
            // An error ends the walk of that folder and keeps the paths found so far. kMaxScripts
            // caps the paths of all folders together.
            fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
            for (; !error && walk != fs::recursive_directory_iterator() && paths_.size() < kMaxScripts;
                 walk.increment(error)) {
                const std::string name = walk->path().filename().string();
                // Hidden folders (.git, caches) hold no scripts of the writer's.
                if (!name.empty() && name[0] == '.') {
                    // Only a hidden folder needs its recursion cut; a hidden file is simply
                    // skipped.
                    if (walk->is_directory(error)) walk.disable_recursion_pending();
                    continue;
                }
                if (IsScriptFileName(name) && walk->is_regular_file(error))
                    paths_.push_back(walk->path().lexically_normal().string());
            }
        }
    }
    // A fresh map drops files that are no longer listed. Entries whose stamp is unchanged are
    // moved over without rereading.
    std::map<std::string, Indexed> files;
    for (const std::string& path : paths_) {
        const FileStamp stamp = FileStampOf(path);
        // A file over kMaxScriptBytes gets no entry, so it gives no symbols.
        if (stamp.size > kMaxScriptBytes) continue;
        const auto known = files_.find(path);
        if (known != files_.end() && known->second.stamp == stamp) {
            files.emplace(path, std::move(known->second));
            continue;
        }
        try {
            // A file that throws is left out until a later Refresh reads it again.
            files.emplace(path, Indexed{stamp, ScriptSymbolsOf(LinesOfFile(path))});
        } catch (const std::exception&) {
            // A file that cannot be read gives no symbols.
        }
    }
    files_ = std::move(files);
}

Json WorkspaceSymbolIndex::Query(std::string_view query, const std::vector<const OpenScript*>& open,
                                 PositionEncoding encoding, size_t limit)
{
    // Every query refreshes, so the folder walk and the stamp checks run as part of the request.
    Refresh();
    Json result = Json::array();
    const auto addAll = [&](const std::string& uri, const std::vector<ScriptSymbol>& symbols) {
        for (const ScriptSymbol& symbol : symbols) {
            // Once the limit is reached, this call and every later call return at once.
            if (result.size() >= limit) return;
            if (!MatchesSymbolQuery(symbol.name, query)) continue;
            const int64_t end = encoding == PositionEncoding::Utf8 ? symbol.endUtf8 : symbol.endUtf16;
            const Json range = {{"start", {{"line", symbol.line}, {"character", 0}}},
                                {"end", {{"line", symbol.line}, {"character", end}}}};
            Json item = {{"name", symbol.name}, {"kind", symbol.kind}, {"location", {{"uri", uri}, {"range", range}}}};
            if (!symbol.container.empty()) item["containerName"] = symbol.container;
            result.push_back(std::move(item));
        }
    };
    // Held documents answer from their held text, which may be unsaved. Their paths hide the same
    // files' symbols from disk, so no file is listed twice.
    std::set<std::string> openPaths;
    for (const OpenScript* script : open) {
        // A held document without a path still gives symbols but hides no indexed file.
        if (!script->Path().empty()) openPaths.insert(fs::path(script->Path()).lexically_normal().string());
        std::vector<std::string> lines;
        lines.reserve(script->LineCount());
        for (size_t i = 0; i < script->LineCount(); ++i) lines.push_back(script->Line(i));
        addAll(script->Uri(), ScriptSymbolsOf(lines));
    }
    // Indexed files follow in the map's path order, after all held documents.
    for (const auto& [path, indexed] : files_)
        if (!openPaths.count(path)) addAll(FileUriOf(path), indexed.symbols);
    return result;
}

Json WorkspaceSymbols(const Json& params, FeatureContext& context)
{
    std::vector<const OpenScript*> scripts;
    for (const auto& [uri, open] : context.documents.All()) scripts.push_back(open.script.get());
    return context.symbols.Query(StringMember(params, "query"), scripts, context.client.encoding);
}

std::vector<std::string> WorkspaceFoldersOf(const Json& params)
{
    std::vector<std::string> folders;
    // The workspaceFolders array wins whenever it is present, even when empty. rootUri is used
    // only when there is no such array. URIs that are not file URIs are dropped.
    if (const Json* list = OptionalMember(params, "workspaceFolders"); list != nullptr && list->is_array()) {
        for (const Json& folder : *list)
            if (const Json* uri = OptionalMember(folder, "uri"); uri != nullptr && uri->is_string())
                if (std::string path = PathOfFileUri(uri->get<std::string>()); !path.empty()) folders.push_back(path);
    } else if (const Json* root = OptionalMember(params, "rootUri"); root != nullptr && root->is_string()) {
        if (std::string path = PathOfFileUri(root->get<std::string>()); !path.empty()) folders.push_back(path);
    }
    return folders;
}

}  // namespace pellomir
