#include "scenario/Scenario.h"

#include "platform/Cp932.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "scenario/Characters.h"
#include "scenario/FindGamePath.h"
#include "scenario/NpcDefs.h"

namespace pellomir {

Scenario::Scenario(std::string gamePath, const std::string& executableFolder)
    : Scenario(std::move(gamePath), LoadNpcDefs(executableFolder))
{
}

Scenario::Scenario(std::string gamePath, StringList npcDefs)
    : GamePath_(std::move(gamePath)), NpcDefs_(std::move(npcDefs))
{
    if (!GamePath_.empty() && DirectoryExists(GamePath_))
        DtxCatalogue_ = std::make_unique<TDtxList>(FindSubfolder(GamePath_, "TEX"));
}

const TDtx& Scenario::GetDtx(const std::string& name)
{
    // Without a game folder every archive is missing; the message says why, not only what.
    if (!DtxCatalogue_) throw Error(Format(messages::DtxNotListed, name.c_str()) + "。" + NoGameFolderAdvice);
    return DtxCatalogue_->GetDtx(name);
}

int32_t Scenario::NpcLine(std::string_view id)
{
    if (!NpcLinesBuilt_) {
        NpcLines_.reserve(static_cast<size_t>(NpcDefs_.Count()));
        for (int32_t line = 0; line < NpcDefs_.Count(); ++line) {
            const std::string& text = NpcDefs_.Strings(line);
            const size_t at = text.find('=');
            if (at != std::string::npos) NpcLines_.emplace(FoldCp932(std::string_view(text).substr(0, at)), line);
        }
        NpcLinesBuilt_ = true;
    }
    const auto found = NpcLines_.find(FoldCp932(id));
    return found == NpcLines_.end() ? -1 : found->second;
}

const TDtxImage* Scenario::GetCharaImage(int32_t charaType, int32_t index)
{
    int32_t archive = PlayerArchive(charaType);
    int32_t image = index;
    if (charaType == NpcCharaType) {
        // Ids are compared as text with the plain decimal form, so "007" never answers for 7.
        const int32_t line = NpcLine(std::to_string(index));
        if (line < 0) return nullptr;
        const StringList fields = SplitNpcFields(NpcDefs_.ValueFromIndex(line));
        archive = StrToIntDef(fields.Strings(0), NoArchive);
        image = StrToIntDef(fields.Strings(1), -1);
    }
    if (archive == NoArchive) return nullptr;

    const TDtx& dtx = GetDtx(ArchiveFileName(archive));
    if (image < 0 || image >= dtx.ImageCount()) return nullptr;
    return &dtx.Images(image);
}

NpcPickerItem Scenario::NpcItem(int32_t line)
{
    const std::string id = NpcDefs_.Names(line);
    // The value of the first line with this id, which may be an earlier line than `line`; a line
    // without "=" has the empty id, which only a line starting with "=" names.
    const int32_t first = NpcLine(id);
    const StringList fields = SplitNpcFields(first < 0 ? std::string() : NpcDefs_.ValueFromIndex(first));
    // Built in Shift-JIS, as the table holds it, and only then made readable.
    const std::string text = Cp932ToUtf8(id + "." + fields.Strings(2));
    // Only ASCII digits make a number, so converting first changes no outcome, only the message.
    const int32_t number = StrToInt(Cp932ToUtf8(id));
    return {text, number, GetCharaImage(NpcCharaType, number)};
}

}  // namespace pellomir
