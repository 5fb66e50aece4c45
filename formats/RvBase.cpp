#include "formats/RvBase.h"

#include <sys/stat.h>

#include "platform/Error.h"

namespace pellomir {

namespace {

// A folder of that name does not count as the file.
bool RegularFileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

void TRvBase::LoadFromFile(const std::string& fileName)
{
    if (!RegularFileExists(fileName)) throw Error(messages::FileMissing);
    MemoryStream stream;
    ReadWholeFile(fileName, ShareRead, stream);
    stream.SetPosition(0);
    LoadFromStream(stream);
}

}  // namespace pellomir
