// `pellomir lsp` itself: the server on standard input and output, with the program's own side
// effects (the game folder rule, pictures in the cache folder drawn as `render` draws them, the
// jump to the window). Only protocol goes to standard output; the server's own troubles go to
// standard error.
#pragma once

#include <memory>

#include "app/lsp/PictureCache.h"
#include "app/lsp/SceneServices.h"
#include "app/scene/LanguageServerOptions.h"

namespace pellomir {

// The side effects as the program has them. Needs a QGuiApplication for the text.
class DesktopSceneServices : public SceneServices {
public:
    explicit DesktopSceneServices(std::string cacheFolder = PictureCache::DefaultFolder());

    std::string FindGameDir(const std::optional<std::string>& given) override;
    StringList NpcDefs() override;
    MeasureTextFit Measure() override;
    std::string ScenePicture(const std::string& key, const MapStepInput* map, const DialogueStepInput* dialogue,
                             Scenario& scenario) override;
    std::string PortraitPicture(const std::string& key, const TDtxImage& image) override;
    std::string ShowLine(const ScriptJumpRequest& request, const std::string& gameDir) override;
    std::optional<ScriptEncoding> FileEncoding(const std::string& path, ScriptEncoding asked) override;

    PictureCache& Cache() { return cache_; }

private:
    PictureCache cache_;
};

// Serves until `exit` or the end of input: 0 after shutdown and exit, else 1.
int RunLanguageServer(const LanguageServerOptions& options);

// The same over two file descriptors, with the services given (tests).
int ServeLanguageServer(const LanguageServerOptions& options, SceneServices& services, int in, int out);

}  // namespace pellomir
