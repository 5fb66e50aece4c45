/*
 * Brings a whole data file into `target`, unpacking a ".zip" and reading any other accepted file
 * as it is, after checking that the file exists and that its extension is accepted, then rewinds
 * the stream.
 */
#include "formats/DataFile.h"

#include "formats/PackedFile.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace pellomir {

void ReadDataFile(const std::string& fileName, std::string_view plainExtension, Share packedSharing,
                  MemoryStream& target)
{
    if (!FileExists(fileName)) throw Error(messages::FileMissing);
    // The extension is lowered before comparing, so `plainExtension` only ever matches when given
    // in lower case.
    const std::string extension = LowerAscii(ExtractFileExt(fileName));
    if (extension == ".zip")
        ReadPackedFile(fileName, target, packedSharing);
    else if (extension == plainExtension)
        ReadWholeFile(fileName, ShareRead, target);
    else
        throw Error(messages::UnsupportedFile);
    target.SetPosition(0);
}

}  // namespace pellomir
