#include "app/editor/base/EditorScene.h"

#include <algorithm>
#include <utility>

#include "app/scene/Commands.h"
#include "app/scene/ErrorMessage.h"
#include "app/scene/Preview.h"
#include "app/scene/SceneInputs.h"
#include "app/scene/ScriptCheck.h"
#include "app/scene/ScriptReader.h"
#include "formats/D2m.h"
#include "formats/D2mGeometry.h"
#include "formats/D2mOverview.h"
#include "formats/Dtx.h"
#include "platform/Cp932.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "scenario/Characters.h"
#include "scenario/MapList.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {

// The scroll bar's own message when a range would end below its start.
constexpr const char* kScrollBarRange = "スクロールバー プロパティが範囲を越えました";

// Wheel turns and bar moves closer together than this are one step.
constexpr std::chrono::milliseconds kBurstPause{1000};

const char* StepName(int kind)
{
    static const char* const names[] = {"Map choice", "View move", "Character choice", "Image choice",
                                        "Name",       "Text",      "Paste",            "Script line"};
    return names[kind];
}

// Two failures of one redraw, the first one's message first.
std::string JoinedMessages(const std::exception_ptr& first, const std::exception& second)
{
    try {
        std::rethrow_exception(first);
    } catch (const std::exception& error) {
        return MessageOf(error) + "\n" + MessageOf(second);
    }
}

}  // namespace

// One step on the undo stack: the scene before and after it. A change is made first and
// recorded after, so the first redo (which QUndoStack runs on push) has nothing to do.
class EditorScene::Step final : public QUndoCommand {
public:
    Step(EditorScene& scene, State before, State after, int serial, const char* name)
        : QUndoCommand(QString::fromUtf8(name)), scene_(scene), before_(std::move(before)),
          after_(std::move(after)), serial_(serial)
    {
    }

    int id() const override { return 1; }

    // The next change of the step under way joins it; one that brings the scene back to where
    // the step began leaves no step.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const Step*>(other);
        if (next->serial_ != serial_) return false;
        after_ = next->after_;
        setObsolete(before_ == after_);
        return true;
    }

    void undo() override { scene_.Restore(before_); }

    void redo() override
    {
        if (done_) {
            done_ = false;
            return;
        }
        scene_.Restore(after_);
    }

private:
    EditorScene& scene_;
    State before_;
    State after_;
    int serial_;
    bool done_ = true;
};

EditorScene::EditorScene(Scenario& scenario, const std::string& gamePath, QObject* parent)
    : QObject(parent), scenario_(scenario), maps_(std::make_shared<SceneMaps>(gamePath, kScriptKeptMaps)),
      surface_(kPreviewWidth, kPreviewHeight)
{
    state_.FMap = std::make_shared<TD2m>();
    state_.images = std::make_shared<ImageItems>();
    // Each step may keep a map alive; a long session keeps the last few hundred.
    undoStack_.setUndoLimit(200);
    // Black until the first redraw, as the surface starts.
}

EditorScene::~EditorScene() = default;

const std::vector<std::string>& EditorScene::MapFiles() const
{
    return maps_->Listed();
}

const std::string& EditorScene::GamePath() const
{
    return maps_->GameDir();
}

void EditorScene::SetOverviewSize(int32_t width, int32_t height)
{
    overviewWidth_ = width;
    overviewHeight_ = height;
}

// ---- the steps ----

EditorScene::State EditorScene::Capture() const
{
    State state = state_;
    // A choice that failed to load is no step of its own: undo comes back to the map shown.
    if (!ChosenMapLoaded()) state.mapIndex = state.loadedMapIndex;
    return state;
}

template <typename Change>
void EditorScene::Edit(StepKind kind, ViewMove how, Change&& change)
{
    const State before = Capture();
    try {
        change();
    } catch (...) {
        Record(before, kind, how);
        throw;
    }
    Record(before, kind, how);
}

void EditorScene::Record(const State& before, StepKind kind, ViewMove how)
{
    if (groups_ > 0 || restoring_) return;
    State after = Capture();
    if (after == before) return;

    const auto now = std::chrono::steady_clock::now();
    const bool typing = kind == StepKind::Name || kind == StepKind::Text;
    const bool held = kind == StepKind::View && (how == ViewMove::Drag || how == ViewMove::Overview);
    const bool burst = kind == StepKind::View && (how == ViewMove::Bars || how == ViewMove::Wheel);
    const bool joins = open_ && open_->kind == kind && open_->how == how
        && (typing || held || (burst && now - open_->last < kBurstPause));
    const int serial = joins ? open_->serial : ++serials_;
    undoStack_.push(new Step(*this, before, std::move(after), serial, StepName(static_cast<int>(kind))));
    if (typing || held || burst)
        open_ = OpenStep{kind, how, serial, now};
    else
        open_.reset();
}

void EditorScene::EndStep()
{
    open_.reset();
}

EditorScene::StepGroup::StepGroup(EditorScene& scene, GroupKind kind) : scene_(scene)
{
    if (scene_.groups_++ > 0) return;
    scene_.EndStep();
    scene_.groupBefore_ = scene_.Capture();
    scene_.groupKind_ = kind == GroupKind::Paste   ? StepKind::Paste
                        : kind == GroupKind::Image ? StepKind::Image
                                                   : StepKind::ScriptLine;
}

EditorScene::StepGroup::~StepGroup()
{
    if (--scene_.groups_ > 0) return;
    const State before = std::move(*scene_.groupBefore_);
    scene_.groupBefore_.reset();
    scene_.Record(before, scene_.groupKind_);
}

// Sets the scene to a state of the undo stack, telling the controls what changed.
void EditorScene::Restore(const State& state)
{
    const State old = std::exchange(state_, state);
    restoring_ = true;
    if (old.mapIndex != state_.mapIndex || old.loadedMapIndex != state_.loadedMapIndex || old.FMap != state_.FMap)
        emit MapChanged();
    if (old.FViewX != state_.FViewX || old.FViewY != state_.FViewY || old.rangeX != state_.rangeX
        || old.rangeY != state_.rangeY)
        emit ViewChanged();
    if (old.charaIndex != state_.charaIndex || old.images != state_.images) emit CharacterChanged();
    if (old.imageIndex != state_.imageIndex) emit ImageChanged();
    if (old.name != state_.name) emit NameChanged();
    if (old.text != state_.text) emit TextChanged();
    if (old.background != state_.background || old.dialogue != state_.dialogue) emit CommandsChanged();
    RedrawRestored();
    restoring_ = false;
}

void EditorScene::RedrawRestored()
{
    try {
        DrawScene();
    } catch (...) {
        // Raised once the undo stack has finished its move (it must not be left half-way).
        restoreFailure_ = std::current_exception();
    }
}

void EditorScene::Undo()
{
    EndStep();
    undoStack_.undo();
    if (std::exception_ptr failure = std::exchange(restoreFailure_, nullptr)) std::rethrow_exception(failure);
}

void EditorScene::Redo()
{
    EndStep();
    undoStack_.redo();
    if (std::exception_ptr failure = std::exchange(restoreFailure_, nullptr)) std::rethrow_exception(failure);
}

// ---- the map and the view ----

EditorScene::OpenedMap EditorScene::OpenListedMap(int index)
{
    const std::vector<std::string>& names = MapFiles();
    if (index < 0 || static_cast<size_t>(index) >= names.size()) throw Error(Format(messages::ListIndex, index));
    OpenedMap opened;
    opened.map = maps_->Load(names[static_cast<size_t>(index)]);
    opened.overview = std::make_shared<const TD2mOverview>(DrawOverview(*opened.map, overviewWidth_, overviewHeight_));
    return opened;
}

void EditorScene::ChooseMap(int index)
{
    if (index < 0) return;
    Edit(StepKind::Map, ViewMove::Other, [&] {
        if (state_.mapIndex != index) {
            // The list keeps the choice, also when its map fails to load.
            state_.mapIndex = index;
            emit MapChanged();
        }
        SetLoadedMap(index, OpenListedMap(index));
    });
}

void EditorScene::ReopenChosenMap()
{
    Edit(StepKind::Map, ViewMove::Other, [&] { SetLoadedMap(state_.mapIndex, OpenListedMap(state_.mapIndex)); });
}

void EditorScene::SetLoadedMap(int index, OpenedMap map)
{
    state_.mapIndex = index;
    state_.loadedMapIndex = index;
    state_.overview = std::move(map.overview);
    state_.FMap = std::move(map.map);
    emit MapChanged();
    const d2m::Point range = d2m::ViewRange(state_.FMap->Width, state_.FMap->Height);
    state_.FViewX = range.x / 2;
    state_.FViewY = range.y / 2;
    SetViewRange(range.x, range.y);
}

// A range that ends below its start is refused as the scroll bar refuses it: the horizontal one
// first, so a refused horizontal range leaves both as they were.
void EditorScene::SetViewRange(int32_t rangeX, int32_t rangeY)
{
    if (rangeX < 0) throw Error(kScrollBarRange);
    state_.rangeX = rangeX;
    if (rangeY < 0) {
        emit ViewChanged();
        throw Error(kScrollBarRange);
    }
    state_.rangeY = rangeY;
    emit ViewChanged();
}

void EditorScene::SetView(int32_t x, int32_t y, ViewMove how)
{
    x = std::clamp(x, 0, state_.rangeX);
    y = std::clamp(y, 0, state_.rangeY);
    if (x == state_.FViewX && y == state_.FViewY) return;
    Edit(StepKind::View, how, [&] {
        state_.FViewX = x;
        state_.FViewY = y;
        emit ViewChanged();
    });
}

// ---- the dialogue inputs ----

namespace {

// The image list of the character at `index`, appended to `items` one by one, so that the items
// made before a failure stay.
void FillImages(int index, Scenario& scenario, ImageItems& items)
{
    if (index < 0 || static_cast<size_t>(index) >= Characters.size()) return;
    const CharacterEntry& character = CharacterAt(index);
    if (!character.IsNpc()) {
        const TDtx& dtx = scenario.GetDtx(ArchiveFileName(character.archiveNumber));
        for (int32_t i = 0; i < dtx.ImageCount(); ++i) items.push_back({Format("Image%.2d", i), &dtx.Images(i)});
    } else {
        for (int32_t line = 0; line < scenario.NpcDefs().Count(); ++line) {
            NpcPickerItem item = scenario.NpcItem(line);
            items.push_back({std::move(item.text), item.image});
        }
    }
}

// The NPC list a dialogue line needs: an item for every line of the table, the line's own NPC
// with the portrait the line draws. A line of the table that the picker cannot make an item of
// (a damaged line elsewhere) is listed as the table holds it, without a portrait: the line is
// looked up alone, as render and check look it up, and one bad line elsewhere does not fail it.
void FillNpcItemsFor(const DialogueStepInput& input, Scenario& scenario, ImageItems& items)
{
    const StringList& table = scenario.NpcDefs();
    for (int32_t line = 0; line < table.Count(); ++line) {
        ImageItem item;
        try {
            NpcPickerItem picked = scenario.NpcItem(line);
            item = {std::move(picked.text), picked.image};
        } catch (const std::exception&) {
            item = {Cp932ToUtf8(table.Strings(line)), nullptr};
        }
        if (line == input.imageItemIndex) item.image = input.image;
        items.push_back(std::move(item));
    }
}

}  // namespace

void EditorScene::ChooseCharacter(int index)
{
    auto items = std::make_shared<ImageItems>();
    Edit(StepKind::Character, ViewMove::Other, [&] {
        const auto done = [&] {
            state_.charaIndex = index;
            state_.images = std::move(items);
            state_.imageIndex = -1;
            emit CharacterChanged();
        };
        try {
            FillImages(index, scenario_, *items);
        } catch (...) {
            done();
            throw;
        }
        done();
    });
}

// One part of the dialogue inputs changes: its signal, and a step.
template <typename T>
void EditorScene::SetPart(T State::*part, const T& value, void (EditorScene::*changed)(), StepKind kind)
{
    if (state_.*part == value) return;
    Edit(kind, ViewMove::Other, [&] {
        state_.*part = value;
        emit(this->*changed)();
    });
}

void EditorScene::ChooseImage(int index)
{
    SetPart(&State::imageIndex, index, &EditorScene::ImageChanged, StepKind::Image);
}

void EditorScene::SetName(const std::string& name)
{
    SetPart(&State::name, name, &EditorScene::NameChanged, StepKind::Name);
}

void EditorScene::SetText(const std::string& text)
{
    SetPart(&State::text, text, &EditorScene::TextChanged, StepKind::Text);
}

// ---- the redraw ----

void EditorScene::Redraw()
{
    EndStep();
    DrawScene();
}

void EditorScene::RedrawWhileMoving()
{
    DrawScene();
}

void EditorScene::SetCommands(const std::string& background, const std::string& dialogue)
{
    if (background == state_.background && dialogue == state_.dialogue) return;
    state_.background = background;
    state_.dialogue = dialogue;
    emit CommandsChanged();
}

// Clear, map step, dialogue step. A chosen map that is not the one loaded (its choice failed)
// is opened again first: loaded, it is centred as a choice centres it; failing again, the map
// step draws nothing and leaves the background command, the dialogue step runs, and the message
// is raised at the end. Never is the previous map drawn under the chosen item's number.
// A step that raises ends the drawing: the steps finished before it stay drawn and known (their
// commands are the ones the overview outlines and a saved picture carries), the failed step's
// command keeps its former text and counts as not shown.
void EditorScene::DrawScene()
{
    std::exception_ptr mapFailure;
    if (state_.mapIndex >= 0 && !ChosenMapLoaded()) {
        try {
            ReopenChosenMap();
        } catch (...) {
            mapFailure = std::current_exception();
        }
    }

    PreviewCommands commands{state_.background, state_.dialogue};
    MapStepInput map;
    const bool drawsMap = ChosenMapLoaded();
    if (drawsMap) {
        map.map = state_.FMap.get();
        map.mapItemText = MapFiles()[static_cast<size_t>(state_.mapIndex)];
        map.viewX = state_.FViewX;
        map.viewY = state_.FViewY;
    }
    DialogueStepInput dialogue;
    const bool drawsDialogue = state_.charaIndex >= 0 && state_.imageIndex >= 0;
    if (drawsDialogue) {
        dialogue.charaIndex = state_.charaIndex;
        dialogue.imageItemIndex = state_.imageIndex;
        dialogue.image = (*state_.images)[static_cast<size_t>(state_.imageIndex)].image;
        dialogue.name = state_.name;
        dialogue.text = state_.text;
    }

    bool mapDrawn = false;
    bool dialogueDrawn = false;
    // What was drawn and written before an exception stays and is shown.
    const auto show = [&] {
        SetCommands(commands.background, commands.dialogue);
        shownBackground_ = mapDrawn ? commands.background : std::string();
        shownDialogue_ = dialogueDrawn ? commands.dialogue : std::string();
        emit Redrawn();
    };
    try {
        ClearPreview(surface_);
        if (drawsMap) {
            MapStep(surface_, map, commands);
            mapDrawn = true;
        }
        if (drawsDialogue) {
            DialogueStep(surface_, dialogue, scenario_, commands);
            dialogueDrawn = true;
        }
    } catch (const std::exception& error) {
        show();
        if (!mapFailure) throw;
        throw Error(JoinedMessages(mapFailure, error));
    }
    show();
    if (mapFailure) std::rethrow_exception(mapFailure);
}

// ---- script lines ----

EditorScene::PreparedBackground EditorScene::PrepareBackground(const std::string& line)
{
    const BackgroundCommandArgs args = ParseBackgroundCommand(line);
    const std::vector<std::string>& names = MapFiles();
    PreparedBackground prepared;
    for (size_t i = 0; i < names.size() && prepared.index < 0; ++i)
        if (IsMapNumbered(names[i], args.mapNumber)) prepared.index = static_cast<int>(i);
    if (prepared.index < 0)
        throw Error(Format("no map numbered %d is in the map list", args.mapNumber) + UnlistedMapReason(maps_->GameDir(), args.mapNumber));
    const std::shared_ptr<const TD2m> map = maps_->Load(names[static_cast<size_t>(prepared.index)]);
    if (const std::string outside = ViewOutsideMap(*map, args.viewX, args.viewY); !outside.empty())
        throw Error(outside);
    if (ChosenMapLoaded() && state_.loadedMapIndex == prepared.index && state_.FMap == map) {
        prepared.map = {state_.FMap, state_.overview};
    } else {
        prepared.map = {map, std::make_shared<const TD2mOverview>(DrawOverview(*map, overviewWidth_, overviewHeight_))};
    }
    prepared.viewX = args.viewX;
    prepared.viewY = args.viewY;
    return prepared;
}

EditorScene::PreparedDialogue EditorScene::PrepareDialogue(const std::string& line)
{
    const DialogueStepInput input = DialogueInputFor(ParseDialogueCommand(line), scenario_);
    PreparedDialogue prepared;
    prepared.charaIndex = input.charaIndex;
    const auto index = static_cast<size_t>(input.imageItemIndex);
    if (state_.charaIndex == input.charaIndex && state_.images && index < state_.images->size()) {
        // The same character's list: the items are the same, and the list keeps its pictures.
        prepared.images = std::make_shared<ImageItems>(*state_.images);
    } else {
        prepared.images = std::make_shared<ImageItems>();
        if (CharacterAt(input.charaIndex).IsNpc())
            FillNpcItemsFor(input, scenario_, *prepared.images);
        else
            FillImages(input.charaIndex, scenario_, *prepared.images);
    }
    if (index >= prepared.images->size()) throw Error(Format("the image list has no item %d", input.imageItemIndex));
    prepared.imageIndex = input.imageItemIndex;
    prepared.name = input.name;
    prepared.text = input.text;
    return prepared;
}

void EditorScene::SetBackground(PreparedBackground background)
{
    // The view is the line's: a range the bars refuse never gets here (its every view lies outside).
    if (!(ChosenMapLoaded() && state_.loadedMapIndex == background.index && state_.FMap == background.map.map))
        SetLoadedMap(background.index, std::move(background.map));
    if (state_.FViewX != background.viewX || state_.FViewY != background.viewY) {
        state_.FViewX = background.viewX;
        state_.FViewY = background.viewY;
        emit ViewChanged();
    }
}

void EditorScene::ClearBackground()
{
    if (state_.mapIndex < 0 && !state_.FMap) return;
    state_.mapIndex = -1;
    state_.loadedMapIndex = -1;
    state_.FMap.reset();
    state_.overview.reset();
    emit MapChanged();
}

void EditorScene::SetDialogue(PreparedDialogue dialogue)
{
    if (state_.charaIndex != dialogue.charaIndex || !state_.images || *state_.images != *dialogue.images) {
        state_.charaIndex = dialogue.charaIndex;
        state_.images = std::move(dialogue.images);
        emit CharacterChanged();
    }
    if (state_.imageIndex != dialogue.imageIndex) {
        state_.imageIndex = dialogue.imageIndex;
        emit ImageChanged();
    }
    SetName(dialogue.name);
    SetText(dialogue.text);
}

void EditorScene::ClearDialogue()
{
    // All of the dialogue goes, never part of it: a portrait gone beside another line's name and
    // text would be half of a scene.
    if (state_.charaIndex != -1 || !state_.images || !state_.images->empty()) {
        state_.charaIndex = -1;
        state_.images = std::make_shared<ImageItems>();
        state_.imageIndex = -1;
        emit CharacterChanged();
    } else if (state_.imageIndex != -1) {
        state_.imageIndex = -1;
        emit ImageChanged();
    }
    SetName({});
    SetText({});
}

void EditorScene::ApplyScriptLine(const std::string& line)
{
    switch (ClassifyScriptLine(line)) {
    case ScriptLineKind::Background: {
        PreparedBackground background = PrepareBackground(line);
        const StepGroup step(*this, GroupKind::ScriptLine);
        SetBackground(std::move(background));
        return;
    }
    case ScriptLineKind::Dialogue: {
        PreparedDialogue dialogue = PrepareDialogue(line);
        const StepGroup step(*this, GroupKind::ScriptLine);
        SetDialogue(std::move(dialogue));
        return;
    }
    case ScriptLineKind::Other: break;
    }
    throw Error("it is neither a background command bg,MAP,X,Y nor a dialogue command CHARA,IMAGE,NAME,TEXT");
}

void EditorScene::ApplyScriptScene(const std::string& background, const std::string& dialogue)
{
    // Everything that can fail first: nothing has changed when one of these raises.
    std::optional<PreparedBackground> preparedBackground;
    std::optional<PreparedDialogue> preparedDialogue;
    if (!background.empty()) preparedBackground = PrepareBackground(background);
    if (!dialogue.empty()) preparedDialogue = PrepareDialogue(dialogue);

    {
        const StepGroup step(*this, GroupKind::ScriptLine);
        // No background line above: the script's scene has no map.
        if (preparedBackground) SetBackground(std::move(*preparedBackground));
        else ClearBackground();
        if (preparedDialogue) SetDialogue(std::move(*preparedDialogue));
        else ClearDialogue();
        // The commands are the script's too: what the line has none of has no command, so no
        // command box goes on showing another line's.
        SetCommands(preparedBackground ? state_.background : std::string(),
                    preparedDialogue ? state_.dialogue : std::string());
    }
    try {
        Redraw();
    } catch (const std::exception& error) {
        throw RedrawFailure("the scene is set, but drawing it failed: " + MessageOf(error));
    }
}

}  // namespace pellomir
