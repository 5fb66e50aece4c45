#include "scenario/MapSizes.h"

#include "platform/Directory.h"
#include "platform/Format.h"

namespace pellomir {

std::optional<D2mCells> MapSizes::Of(const std::string& path, const std::string& stamp)
{
    const auto [entry, added] = kept_.try_emplace(path);
    Kept& kept = entry->second;
    // A file without a stamp is not there (or not yet): asked again, never taken as unchanged.
    if (!added && kept.stamp == stamp && !stamp.empty()) return kept.cells;
    kept.stamp = stamp;
    kept.cells.reset();
    ++reads_;
    try {
        kept.cells = ReadD2mCells(path);
    } catch (const std::exception&) {
        // Kept as unreadable until the file changes.
    }
    return kept.cells;
}

std::optional<D2mCells> MapSizes::Of(const std::string& path)
{
    return Of(path, FileStampText(path));
}

std::string FileStampText(const std::string& path)
{
    const FileStamp stamp = FileStampOf(path);
    if (stamp == FileStamp{}) return {};
    return Format("%llu:%llu:%lld:%lld.%09lld", static_cast<unsigned long long>(stamp.device),
                  static_cast<unsigned long long>(stamp.inode), static_cast<long long>(stamp.size),
                  static_cast<long long>(stamp.modifiedSeconds), static_cast<long long>(stamp.modifiedNanoseconds));
}

}  // namespace pellomir
