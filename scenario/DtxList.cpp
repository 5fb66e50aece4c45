/*
 * Implements the archive catalogue. The constructor lists the folder once, and GetDtx loads an
 * archive on its first matching request and sets its Loaded flag. UnloadAll drops the loaded
 * archives, and Reset drops the whole listing.
 */
#include "scenario/DtxList.h"

#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace pellomir {

TDtxList::TDtxList(std::string folder) : Folder(std::move(folder))
{
    for (DirEntry& entry : ListDirectory(Folder, "*.dtx.zip"))
        if (!entry.isDirectory) Files.push_back({std::move(entry.name), nullptr});
    // One flag per listed file, all false, kept index-aligned with Files.
    Loaded.assign(Files.size(), false);
}

TDtxList::~TDtxList()
{
    Reset();
}

const TDtx& TDtxList::GetDtx(const std::string& name)
{
    for (size_t i = 0; i < Files.size(); ++i) {
        Entry& entry = Files[i];
        if (!SameText(entry.name, name)) continue;
        if (!Loaded[i]) {
            // Loaded into a local first, so a load that throws leaves both the entry and its flag
            // untouched and the next request tries again.
            auto dtx = std::make_unique<TDtx>();
            dtx->LoadFromFile(Folder + entry.name);
            entry.dtx = std::move(dtx);
            Loaded[i] = true;
        }
        return *entry.dtx;
    }
    // Reached only when no listed name matches; this throws, so control never runs off the end.
    RaiseDtxNotListed(name);
}

void TDtxList::UnloadAll()
{
    for (Entry& entry : Files) entry.dtx.reset();
    Loaded.assign(Loaded.size(), false);
}

void TDtxList::Reset()
{
    UnloadAll();
    Loaded.clear();
    Files.clear();
}

void RaiseDtxNotListed(const std::string& name)
{
    throw Error(Format(messages::DtxNotListed, name.c_str()));
}

}  // namespace pellomir
