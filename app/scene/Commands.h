// The two script commands: building them from the editor's state, and reading them back for
// `pellomir render`.
//   background:  bg,MAP,X,Y
//   dialogue:    CHARA,IMAGE,NAME,TEXT   (TEXT: line breaks as </n>, quoted when it has a space)
#pragma once

#include <cstdint>
#include <string>

namespace pellomir {

// The text of a map list item that names its map: its first four characters (all if shorter).
std::string MapNumberText(const std::string& mapItemText);

// The map number of a map list item: MapNumberText converted strictly
// ("0100.d2m.zip" -> 100; "12.d2m.zip" raises "'12.d' is not a valid integer value").
int32_t MapNumberOf(const std::string& mapItemText);

// Whether a map list item is map `mapNumber`: its first four characters convert to it. A
// background command names its map this way.
bool IsMapNumbered(const std::string& mapItemText, int32_t mapNumber);

std::string BackgroundCommand(int32_t mapNumber, int32_t viewX, int32_t viewY);

// The memo text as the dialogue command carries it: every CR LF becomes "</n>", and the whole is
// put in double quotes when it holds an ASCII space.
std::string DialogueCommandText(const std::string& memoText);

std::string DialogueCommand(int32_t charaNumber, int32_t imageNumber, const std::string& name,
                            const std::string& memoText);

// The text the dialogue command built from `memoText` shows when it is read back (by `render`,
// `storyboard` and the game): a "</n>" typed in the memo breaks the line as a CR LF does. The
// window's preview and text check lay out this text, so they show what the command shows.
std::string DialogueTextShown(const std::string& memoText);

struct BackgroundCommandArgs {
    int32_t mapNumber = 0;
    int32_t viewX = 0;
    int32_t viewY = 0;
};

struct DialogueCommandArgs {
    int32_t charaNumber = 0;
    int32_t imageNumber = 0;
    std::string name;
    std::string text;  // memo text: lines separated by CR LF
};

// Both raise pellomir::Error with a message that says what is wrong with the command.
BackgroundCommandArgs ParseBackgroundCommand(const std::string& command);
DialogueCommandArgs ParseDialogueCommand(const std::string& command);

}  // namespace pellomir
