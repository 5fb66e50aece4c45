// The scene the editor window shows and edits: the chosen map and view point, the character,
// portrait, name and text, and what the last redraw made of them (the surface and both
// commands). The window's controls and features change it only through its operations and
// follow it through its signals; every change is one step on its undo stack.
//
// The window owns the scene; the scene owns its map, its overview and its surface, and borrows
// the Scenario (the catalogue its portraits come from), which outlives it. The game folder, its
// map list and the maps loaded from it are the scene's SceneMaps, which the script checker shares,
// so a map file is read once for both.
#pragma once

#include <QObject>
#include <QUndoStack>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Surface16.h"

namespace pellomir {

class Scenario;
class SceneMaps;
class TD2m;
class TDtxImage;
struct TD2mOverview;

// An item of the image list: its text and the portrait it stands for (borrowed from the
// catalogue, which keeps every archive while the program runs), or none.
struct ImageItem {
    std::string text;
    const TDtxImage* image = nullptr;
    bool operator==(const ImageItem&) const = default;
};
using ImageItems = std::vector<ImageItem>;

// How the view was moved, which decides which moves make one step: a drag or a pick on the
// overview from press to release, a burst of wheel turns or of bar moves.
enum class ViewMove { Bars, Wheel, Drag, Overview, Other };

// A redraw that failed after the scene was changed: the change stands (it is a step of its own),
// only the picture of it is missing. The message says so, and what failed.
class RedrawFailure : public Error {
public:
    using Error::Error;
};

class EditorScene : public QObject {
    Q_OBJECT
public:
    // `gamePath`: the game folder, ending in '/', or empty; its map files make the map list.
    EditorScene(Scenario& scenario, const std::string& gamePath, QObject* parent = nullptr);
    ~EditorScene() override;

    // The overview's size in pixels, for the overview made with each map.
    void SetOverviewSize(int32_t width, int32_t height);

    // --- operations: each is one undo step, and raises the message of what failed ---

    // Loads the listed map at `index` and centres the view on it. A map that fails to load
    // leaves the rest of the scene as it was, is no step, and stays the list's choice: each
    // redraw tries it again, and the redraw that loads it completes the choice as its step. A
    // map whose view range the bars refuse stays loaded (a step) and raises the refusal.
    void ChooseMap(int index);
    // The view point, kept within the view's range.
    void SetView(int32_t x, int32_t y, ViewMove how);
    // Fills the image list for the character at `index` (none for -1); the image choice is lost.
    // Items added before a failure stay.
    void ChooseCharacter(int index);
    void ChooseImage(int index);
    void SetName(const std::string& name);
    void SetText(const std::string& text);  // lines separated by CR LF

    // Clears the preview, draws the map and the dialogue, and writes both commands; ends the step
    // under way, so the next change is a new step. A redraw is never a step of its own.
    void Redraw();
    // The redraw of a view move under way (a drag, a wheel burst), which stays one step.
    void RedrawWhileMoving();

    // Applies one background or dialogue command: everything is checked (and the map or the
    // archive loaded) before anything changes. Raises what is wrong with the line.
    void ApplyScriptLine(const std::string& line);
    // Sets the scene a script has at one of its lines as one step and redraws it: `background`
    // (empty: no map) and `dialogue` (empty: no dialogue, and the dialogue inputs all emptied);
    // a part the line has none of has no command either. Both are checked, their map and archive
    // loaded, before anything changes; what is wrong with either is raised with nothing changed.
    // A redraw that fails once the scene is set raises RedrawFailure. The maps used last stay
    // loaded, so stepping through a script reads each map once while it keeps coming back.
    void ApplyScriptScene(const std::string& background, const std::string& dialogue);

    // What a group of changes is to the person who undoes it.
    enum class GroupKind { Paste, ScriptLine, Image };
    // Every change made while one lives is a single step (a paste of several lines).
    class StepGroup {
    public:
        StepGroup(EditorScene& scene, GroupKind kind);
        ~StepGroup();
        StepGroup(const StepGroup&) = delete;
        StepGroup& operator=(const StepGroup&) = delete;

    private:
        EditorScene& scene_;
    };

    // Ends the step under way: typing after this starts a new step.
    void EndStep();
    // Undo and redo restore the scene and redraw it; they raise the redraw's message.
    void Undo();
    void Redo();
    QUndoStack& UndoStack() { return undoStack_; }

    // --- state ---
    const std::vector<std::string>& MapFiles() const;
    const std::string& GamePath() const;
    // The maps of the game folder as the scene loads them, for others that read the same maps.
    const std::shared_ptr<SceneMaps>& Maps() const { return maps_; }
    int MapIndex() const { return state_.mapIndex; }
    // Whether the list's choice is the map loaded: only then is there a map to move over.
    bool ChosenMapLoaded() const { return state_.mapIndex >= 0 && state_.mapIndex == state_.loadedMapIndex; }
    const TD2m& Map() const { return *state_.FMap; }
    const TD2mOverview* Overview() const { return ChosenMapLoaded() ? state_.overview.get() : nullptr; }
    int32_t ViewX() const { return state_.FViewX; }
    int32_t ViewY() const { return state_.FViewY; }
    int32_t ViewRangeX() const { return state_.rangeX; }
    int32_t ViewRangeY() const { return state_.rangeY; }
    int CharaIndex() const { return state_.charaIndex; }
    const ImageItems& Images() const { return *state_.images; }
    int ImageIndex() const { return state_.imageIndex; }
    const std::string& Name() const { return state_.name; }
    const std::string& Text() const { return state_.text; }
    const std::string& BackgroundCommand() const { return state_.background; }
    const std::string& DialogueCommand() const { return state_.dialogue; }
    const Surface16& Surface() const { return surface_; }
    // The commands of the scene the surface shows: empty for a step the last redraw skipped.
    const std::string& ShownBackground() const { return shownBackground_; }
    const std::string& ShownDialogue() const { return shownDialogue_; }

signals:
    void MapChanged();        // the list's choice, the loaded map and its overview
    void ViewChanged();       // the view point and its range
    void CharacterChanged();  // the character, and with it the image list
    void ImageChanged();
    void NameChanged();
    void TextChanged();
    void CommandsChanged();
    void Redrawn();  // the surface and the commands of the scene it shows

private:
    // Everything an undo step restores.
    struct State {
        int mapIndex = -1;        // the list's choice
        int loadedMapIndex = -1;  // the list item FMap came from
        std::shared_ptr<const TD2m> FMap;
        std::shared_ptr<const TD2mOverview> overview;
        int32_t FViewX = 0;
        int32_t FViewY = 0;
        int32_t rangeX = 100;
        int32_t rangeY = 100;
        int charaIndex = -1;
        std::shared_ptr<const ImageItems> images;
        int imageIndex = -1;
        std::string name;
        std::string text;
        std::string background;
        std::string dialogue;
        bool operator==(const State&) const = default;
    };
    class Step;
    enum class StepKind { Map, View, Character, Image, Name, Text, Paste, ScriptLine };

    State Capture() const;
    void Restore(const State& state);
    // The one path of every change: `change` runs, and what it changed, whether it finished or
    // raised, is recorded as one step of `kind` (inside a StepGroup, as part of the group's).
    template <typename Change>
    void Edit(StepKind kind, ViewMove how, Change&& change);
    void Record(const State& before, StepKind kind, ViewMove how = ViewMove::Other);
    template <typename T>
    void SetPart(T State::*part, const T& value, void (EditorScene::*changed)(), StepKind kind);
    void RedrawRestored();

    // A listed map loaded (from the shared cache) with its overview drawn.
    struct OpenedMap {
        std::shared_ptr<const TD2m> map;
        std::shared_ptr<const TD2mOverview> overview;
    };
    OpenedMap OpenListedMap(int index);
    // The model takes `map` as the list item `index`'s, centres the view on it and fits the
    // range; raises, with the map taken, when the bars refuse the range.
    void SetLoadedMap(int index, OpenedMap map);
    void SetViewRange(int32_t rangeX, int32_t rangeY);
    // A chosen map that is not loaded (its choice failed) is opened again; loaded, it completes
    // that choice as the choice's step.
    void ReopenChosenMap();
    // Clear, map step, dialogue step and the commands; the failure of a reopening before them is
    // raised with the drawing's own.
    void DrawScene();

    // A background or dialogue command checked and loaded, ready to be set.
    struct PreparedBackground {
        int index = -1;
        OpenedMap map;
        int32_t viewX = 0;
        int32_t viewY = 0;
    };
    struct PreparedDialogue {
        int charaIndex = -1;
        std::shared_ptr<ImageItems> images;
        int imageIndex = -1;
        std::string name;
        std::string text;
    };
    PreparedBackground PrepareBackground(const std::string& line);
    PreparedDialogue PrepareDialogue(const std::string& line);
    // These change the scene and never raise: what could fail was done in preparing.
    void SetBackground(PreparedBackground background);
    void ClearBackground();
    void SetDialogue(PreparedDialogue dialogue);
    // No character, no image, no name and no text.
    void ClearDialogue();
    void SetCommands(const std::string& background, const std::string& dialogue);

    Scenario& scenario_;
    std::shared_ptr<SceneMaps> maps_;
    int32_t overviewWidth_ = 0;
    int32_t overviewHeight_ = 0;

    State state_;
    Surface16 surface_;
    std::string shownBackground_;
    std::string shownDialogue_;

    QUndoStack undoStack_;
    // The step under way, which the next change of the same kind joins.
    struct OpenStep {
        StepKind kind;
        ViewMove how;
        int serial;
        std::chrono::steady_clock::time_point last;
    };
    std::optional<OpenStep> open_;
    int serials_ = 0;
    int groups_ = 0;  // StepGroups alive
    std::optional<State> groupBefore_;
    StepKind groupKind_ = StepKind::Paste;
    bool restoring_ = false;             // undo or redo under way: nothing is recorded
    std::exception_ptr restoreFailure_;  // a redraw's failure inside undo or redo
};

}  // namespace pellomir
