// The catalogue of the image archives in one folder: lists the folder's "*.dtx.zip" files once,
// at construction, and loads each archive on its first request. The catalogue owns every archive
// it loaded; callers borrow them until UnloadAll, Reset or the catalogue's end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/Dtx.h"

namespace pellomir {

namespace messages {
inline constexpr const char* DtxNotListed = "%sは存在しないファイルです";
}

class TDtxList {
public:
    // `folder` prefixes every path unchanged, so it should end in '/'. A folder that is missing
    // or holds no archive gives an empty catalogue.
    explicit TDtxList(std::string folder);
    ~TDtxList();
    TDtxList(const TDtxList&) = delete;
    TDtxList& operator=(const TDtxList&) = delete;

    // The archive whose listed name equals `name` without regard to letter case (the first such
    // entry), loaded from its listed name on first use. A name not listed raises
    // "%sは存在しないファイルです" with `name` as given; a failed load stores nothing, passes the
    // loader's error on and is tried again at the next request.
    const TDtx& GetDtx(const std::string& name);

    // Frees every loaded archive; the names stay listed and load again on request.
    void UnloadAll();

    // Unloads everything and forgets the listing: every later request fails.
    void Reset();

    size_t Count() const { return Files.size(); }
    const std::string& FileName(size_t index) const { return Files.at(index).name; }
    bool IsLoaded(size_t index) const { return Loaded.at(index); }

private:
    struct Entry {
        std::string name;           // as the listing returned it
        std::unique_ptr<TDtx> dtx;  // set exactly when the entry's Loaded flag is
    };

    std::vector<Entry> Files;
    std::string Folder;
    std::vector<bool> Loaded;
};

// The not-listed error of the catalogue, for callers that have no catalogue to ask.
[[noreturn]] void RaiseDtxNotListed(const std::string& name);

}  // namespace pellomir
