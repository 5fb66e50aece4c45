// `pellomir render`: the preview of the scene that two script commands describe, written to a
// file (a PNG carries the commands, see PreviewPicture.h), with the commands rebuilt from it
// printed one per line (background first).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace pellomir {

struct RenderRequest {
    std::string gameDir{};                 // the game folder (Map/ and TEX/ inside)
    std::string executableFolder{};        // where an npcdef.txt may replace the built-in table
    std::optional<std::string> bg{};       // "bg,M,X,Y"
    std::optional<std::string> dialogue{}; // "C,I,NAME,TEXT"
    std::string out{};                     // FILE.png or FILE.rgb565
};

// Raises pellomir::Error; nothing is written when the scene cannot be built.
void RunRender(const RenderRequest& request, std::ostream& out);

// The raw surface format: 800x480 little-endian RGB565 pixels, top row first, no header.
// The extension of `path` (".png" or ".rgb565") picks the format.
class Surface16;
void WriteSurface(const Surface16& surface, const std::string& path);

}  // namespace pellomir
