// Workspace symbols across the scripts of the editor's folders: each heading, each background
// line (with its line number, so equal lines stay apart) and each speaker's name (once a script,
// where it first speaks). The folders' scripts (files ending in .txt) are read once and read
// again only when their size or time changes; an open script's symbols come from its buffer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/lsp/OpenScript.h"
#include "app/lsp/Positions.h"
#include "platform/Directory.h"

namespace pellomir {

struct ScriptSymbol {
    std::string name;
    int kind = 0;  // the protocol's SymbolKind
    size_t line = 0;
    int64_t endUtf16 = 0;  // the line's length in each unit: the symbol's range is the whole line
    int64_t endUtf8 = 0;
    std::string container;  // the heading it stands under, else empty
};

// The symbols of a script's lines (UTF-8, as held).
std::vector<ScriptSymbol> ScriptSymbolsOf(const std::vector<std::string>& lines);

// Whether `name` holds the characters of `query` in order, ASCII letters of either case alike
// (the way editors' symbol pickers match as the writer types).
bool MatchesSymbolQuery(std::string_view name, std::string_view query);

class WorkspaceSymbolIndex {
public:
    // The folders to read (absolute paths); none leaves only the open scripts.
    void SetFolders(std::vector<std::string> folders);

    // The symbols matching `query`, at most `limit`, those of the open scripts from their buffers.
    nlohmann::json Query(std::string_view query, const std::vector<const OpenScript*>& open, PositionEncoding encoding,
                         size_t limit = 2000);

    // A script of at most this many bytes is read; larger files are not scripts.
    static constexpr int64_t kMaxScriptBytes = 16 * 1024 * 1024;
    // At most this many scripts are read from the folders.
    static constexpr size_t kMaxScripts = 5000;

private:
    struct Indexed {
        FileStamp stamp;
        std::vector<ScriptSymbol> symbols;
    };
    void Refresh();

    std::vector<std::string> folders_;
    std::vector<std::string> paths_;  // the scripts the last walk of the folders found
    std::chrono::steady_clock::time_point walked_{};
    bool everWalked_ = false;
    std::map<std::string, Indexed> files_;
};

// workspace/symbol; and the folders an initialize request names (workspaceFolders, else rootUri).
struct FeatureContext;
nlohmann::json WorkspaceSymbols(const nlohmann::json& params, FeatureContext& context);
std::vector<std::string> WorkspaceFoldersOf(const nlohmann::json& initializeParams);

}  // namespace pellomir
