#include "scenario/Scenario.h"

#include "platform/Cp932.h"
#include "platform/Directory.h"
#include "platform/StrToInt.h"
#include "scenario/Characters.h"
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
    if (!DtxCatalogue_) RaiseDtxNotListed(name);
    return DtxCatalogue_->GetDtx(name);
}

const TDtxImage* Scenario::GetCharaImage(int32_t charaType, int32_t index)
{
    int32_t archive = PlayerArchive(charaType);
    int32_t image = index;
    if (charaType == NpcCharaType) {
        // Ids are compared as text with the plain decimal form, so "007" never answers for 7.
        const int32_t line = NpcDefs_.IndexOfName(std::to_string(index));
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
    const StringList fields = SplitNpcFields(NpcDefs_.Values(id));
    // Built in Shift-JIS, as the table holds it, and only then made readable.
    const std::string text = Cp932ToUtf8(id + "." + fields.Strings(2));
    // Only ASCII digits make a number, so converting first changes no outcome, only the message.
    const int32_t number = StrToInt(Cp932ToUtf8(id));
    return {text, number, GetCharaImage(NpcCharaType, number)};
}

}  // namespace pellomir
