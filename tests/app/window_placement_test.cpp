// Where the script window first appears beside the editor, on the screens writers have, and a frame
// kept inside the screen.
#include <gtest/gtest.h>

#include "app/editor/WindowPlacement.h"

namespace pellomir {
namespace {

// The editor's frame: its fixed 817x646 client area under a 26-pixel title bar and 1-pixel borders;
// its character page's controls begin 500 pixels into the client area.
constexpr int kTitle = 26;
QRect EditorFrameAt(int x, int y)
{
    return {x, y, 817 + 2, 646 + kTitle + 1};
}
int ControlsTop(const QRect& editor)
{
    return editor.top() + kTitle + 500;
}

TEST(WindowPlacement, TheScriptWindowCoversTheLeastOfTheEditorAndNoneOfItsControls)
{
    const QSize preferred(560 + 2, 640 + kTitle + 1);
    const QSize minimum(420 + 2, 300 + kTitle + 1);
    struct Case {
        const char* name;
        QRect room;
        QRect editor;
        QRect expected;
    };
    const Case cases[] = {
        {"wide screen: beside on the right", {0, 0, 1920, 1080}, EditorFrameAt(193, 111),
         {193 + 819 + 8, 111, 562, 667}},
        {"1280x1024, editor on the left: beside, narrowed", {0, 0, 1280, 1024}, EditorFrameAt(0, 0),
         {827, 0, 1280 - 827, 667}},
        {"1280x1024, editor on the right: beside on the left", {0, 0, 1280, 1024}, EditorFrameAt(1280 - 819, 0),
         {0, 0, 1280 - 819 - 8, 667}},
        {"1280x1024, editor in the middle: over the preview's right part", {0, 0, 1280, 1024},
         EditorFrameAt(193, 111), {1280 - 422, 111, 422, 500 + kTitle}},
        {"1280x1024, editor at the top in the middle: below", {0, 0, 1280, 1024}, EditorFrameAt(230, 0),
         {230, 673 + 8, 562, 1024 - 673 - 8}},
        {"1366x768 with a panel, editor on the left: beside", {0, 0, 1366, 740}, EditorFrameAt(0, 0),
         {827, 0, 1366 - 827, 667}},
        {"1366x768 with a panel, editor in the middle: over the preview", {0, 28, 1366, 740},
         EditorFrameAt(274, 40), {1366 - 422, 40, 422, 500 + kTitle}},
    };
    for (const Case& c : cases) {
        const QRect place = ScriptWindowPlace(c.editor, ControlsTop(c.editor), c.room, preferred, minimum);
        EXPECT_EQ(place, c.expected) << c.name;
        EXPECT_TRUE(c.room.contains(place)) << c.name;
        const QRect controls(c.editor.left(), ControlsTop(c.editor), c.editor.width(), c.editor.bottom() - ControlsTop(c.editor));
        EXPECT_FALSE(place.intersects(controls)) << c.name;
        EXPECT_GE(place.width(), minimum.width()) << c.name;
        EXPECT_GE(place.height(), minimum.height()) << c.name;
    }
    // A screen too small for any of these: as large as fits, inside it.
    const QRect small(0, 0, 800, 600);
    const QRect place = ScriptWindowPlace(EditorFrameAt(0, 0), ControlsTop(EditorFrameAt(0, 0)), small, preferred, minimum);
    EXPECT_TRUE(small.contains(place));
}

TEST(WindowPlacement, AFrameMovesAndShrinksAsLittleAsItTakes)
{
    const QRect room(0, 0, 1366, 740);
    struct Case {
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 50, 819, 673}, {100, 50, 819, 673}},    // inside already
        {{100, 111, 819, 673}, {100, 740 - 673, 819, 673}},  // its bottom off the screen: up
        {{900, 0, 562, 667}, {1366 - 562, 0, 562, 667}},
        {{-20, -5, 300, 200}, {0, 0, 300, 200}},
        {{0, 0, 2000, 900}, {0, 0, 1366, 740}},       // larger than the screen
    };
    for (const Case& c : cases) EXPECT_EQ(FrameInside(c.frame, room), c.expected) << c.frame.x() << "," << c.frame.y();
}

}  // namespace
}  // namespace pellomir
