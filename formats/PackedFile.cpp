#include "formats/PackedFile.h"

#include "platform/Error.h"

namespace pellomir {

void ReadPackedFile(const std::string& fileName, MemoryStream& target, Share sharing)
{
    // Placeholder until the inflating reader lands.
    FileStream file(fileName, sharing);
    (void)target;
    throw Error("not implemented");
}

}  // namespace pellomir
