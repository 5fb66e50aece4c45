// Placeholder until the registry reader lands: no registry, so the prompt decides.
#include "scenario/FindGamePath.h"

#include "platform/Path.h"

namespace pellomir {
namespace {
class NoRegistry : public Registry {
public:
    bool OpenKey(const std::string&) override { return false; }
    std::vector<std::string> SubkeyNames(const std::string&) override { return {}; }
    std::string LocalFolder(const std::string&) override { return {}; }
};
}  // namespace

std::string FindGamePath(Registry&, DataFilePrompt* prompt)
{
    if (!prompt) return {};
    const std::optional<std::string> file = prompt->AskForDataFile();
    return file ? ExtractFilePath(*file) : std::string();
}

std::unique_ptr<Registry> OpenWineRegistry() { return std::make_unique<NoRegistry>(); }
}  // namespace pellomir
