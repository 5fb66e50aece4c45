#include "platform/PendingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Path.h"

namespace pellomir {

namespace {
constexpr const char* CannotWrite = "cannot write %s";
}

PendingFile::PendingFile(std::string path) : path_(std::move(path))
{
    // The process id and a counter make the name unique among writers of the same folder;
    // O_EXCL makes sure of it, and a name taken by a leftover of an earlier run is skipped.
    static std::atomic<unsigned> serial{0};
    const std::string folder = ExtractFilePath(path_);
    const std::string name = path_.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = folder + "." + name + Format(".%d-%u.tmp", static_cast<int>(::getpid()), serial++);
        const int fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        if (errno != EEXIST) break;
    }
    throw Error(Format(CannotWrite, path_.c_str()));
}

PendingFile::~PendingFile()
{
    if (!committed_) std::remove(tempPath_.c_str());
}

void PendingFile::Commit()
{
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) throw Error(Format(CannotWrite, path_.c_str()));
    committed_ = true;
}

}  // namespace pellomir
