#include "app/scene/PreviewPicture.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "app/scene/PngEncoder.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/PendingFile.h"

namespace pellomir {

void SavePreviewPicture(const Surface16& surface, const std::string& path, const std::string& background,
                        const std::string& dialogue)
{
    std::vector<PngText> texts;
    if (!background.empty()) texts.push_back({kBackgroundKey, background});
    if (!dialogue.empty()) texts.push_back({kDialogueKey, dialogue});
    const std::vector<uint8_t> bytes = EncodePng(surface, texts);

    PendingFile file(path);
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> out(std::fopen(file.TempPath().c_str(), "wb"));
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    const bool closed = out && std::fclose(out.release()) == 0;
    if (!written || !closed) throw Error(Format("cannot write %s", path.c_str()));
    file.Commit();
}

}  // namespace pellomir
