// The scene the editor window shows and edits: the chosen map and view point, the character,
// portrait, name and text, and what the last redraw made of them (the surface and both
// commands). The window's controls and features change it only through its operations and
// follow it through its signals; every change is one step on its undo stack.
//
// The window owns the scene; the scene owns its map, its overview and its surface, and borrows
// the Scenario (the catalogue its portraits come from), which outlives it.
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

#include "platform/Surface16.h"

namespace pellomir {

class Scenario;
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

class EditorScene : public QObject {
    Q_OBJECT
public:
    explicit EditorScene(Scenario& scenario, QObject* parent = nullptr);
    ~EditorScene() override;

    // The map list: the game folder (ending in '/', or empty) and the listed file names.
    void SetMapFiles(std::string gamePath, std::vector<std::string> names);
    // The overview's size in pixels, for the overview made with each map.
    void SetOverviewSize(int32_t width, int32_t height);

    // --- operations: each is one undo step, and raises the message of what failed ---

    // Loads the listed map at `index` and centres the view on it. A map that fails to load
    // leaves the rest of the scene as it was, is no step, and stays the list's choice: each
    // redraw tries it again.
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
    // under way, so the next change is a new step.
    void Redraw();
    // The redraw of a view move under way (a drag, a wheel burst), which stays one step.
    void RedrawWhileMoving();

    // Applies one background or dialogue command: everything is checked (and the map or the
    // archive loaded) before anything changes. Raises what is wrong with the line.
    void ApplyScriptLine(const std::string& line);
    // Sets the scene a script has at one of its lines as one step: `background` (empty: no map)
    // and `dialogue` (empty: no dialogue). Both are checked, their map and archive loaded, before
    // anything changes. The maps used last stay loaded, so stepping through a script reads each
    // map once while it keeps coming back.
    void ApplyScriptScene(const std::string& background, const std::string& dialogue);

    // Every change made while one lives is a single step (a paste of several lines).
    class StepGroup {
    public:
        explicit StepGroup(EditorScene& scene);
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
    const std::vector<std::string>& MapFiles() const { return mapFiles_; }
    const std::string& GamePath() const { return gamePath_; }
    int MapIndex() const { return state_.mapIndex; }
    // Whether the list's choice is the map loaded: only then is there a map to move over.
    bool MapShown() const { return state_.mapIndex >= 0 && state_.mapIndex == state_.loadedMapIndex; }
    const TD2m& Map() const { return *state_.FMap; }
    const TD2mOverview* Overview() const { return MapShown() ? state_.overview.get() : nullptr; }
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
    enum class StepKind { Map, View, Character, Image, Name, Text, Script };

    State Capture() const;
    void Restore(const State& state);
    void Record(const State& before, StepKind kind, ViewMove how = ViewMove::Other);
    template <typename T>
    void Change(T State::*part, const T& value, void (EditorScene::*changed)(), StepKind kind);
    void RedrawRestored();

    std::shared_ptr<const TD2m> OpenMapItem(int index) const;
    // A background or dialogue command checked and loaded, ready to be set.
    struct PreparedBackground {
        int index = -1;
        std::shared_ptr<const TD2m> map;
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
    void SetBackground(PreparedBackground background);
    void SetDialogue(PreparedDialogue dialogue);
    // The map becomes the loaded one and the view is centred on it with the range fitted.
    void ShowLoadedMap(int index, std::shared_ptr<const TD2m> map);
    void SetViewRange(int32_t rangeX, int32_t rangeY);
    void Compose();
    void SetCommands(const std::string& background, const std::string& dialogue);

    Scenario& scenario_;
    std::string gamePath_;
    std::vector<std::string> mapFiles_;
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
    std::exception_ptr restoreFailure_;  // a redraw's failure inside undo or redo
    // The maps script lines used last, most recent first, with their list index.
    std::vector<std::pair<int, std::shared_ptr<const TD2m>>> recentMaps_;
};

}  // namespace pellomir
