/*
 * Loads a map data file by reading it whole into memory, then rewinding the stream and handing it
 * to the descendant's parser.
 */
#include "formats/RvBase.h"

#include "platform/Directory.h"
#include "platform/Error.h"

namespace pellomir {

void TRvBase::LoadFromFile(const std::string& fileName)
{
    if (!FileExists(fileName)) throw Error(messages::FileMissing);  // a folder does not count
    MemoryStream stream;
    ReadWholeFile(fileName, ShareRead, stream);
    // LoadFromStream parses from the current position, so rewind first.
    stream.SetPosition(0);
    LoadFromStream(stream);
}

}  // namespace pellomir
