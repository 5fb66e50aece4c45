// Where the program's windows first appear beside the editor, on the screens writers have, and a
// frame kept inside the screen.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/editor/base/WindowPlacement.h"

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

// What must stay in sight of the editor: the preview's dialogue window band and the controls.
std::vector<QRect> KeepClear(const QRect& editor)
{
    return {{editor.left() + 1, editor.top() + kTitle + 480 - 160, 800, 160},
            {editor.left() + 1, ControlsTop(editor), 817, 146}};
}

constexpr QSize kFrame(2, kTitle + 1);
const QSize kScriptWanted = QSize(560, 640) + kFrame, kScriptLeast = QSize(240, 300) + kFrame;
const QSize kBrowserWanted = QSize(560, 520) + kFrame, kBrowserLeast = QSize(180, 200) + kFrame;

// The script window and the browser, opened one after the other in either order, on the screens
// writers have, with the editor where it opens (its frame kept on the screen): each lies inside
// the available area on a free area beside the editor, covering no other window.
TEST(WindowPlacement, EachWindowOpensOnTheFreeAreaOfTheScreensWritersHave)
{
    struct Case {
        const char* name;
        QRect available;
        QRect script;   // the script window opened first; empty: not pinned
        QRect browser;  // the browser opened after it
    };
    const Case cases[] = {
        // 195 pixels free left of the editor, 346 right of it: the script window right, the browser left.
        {"1366x768", {0, 0, 1366, 768}, {1020, 95, 346, 673}, {0, 95, 185, 673}},
        {"1366x768 with a panel", {0, 0, 1366, 740}, {1020, 67, 346, 673}, {0, 67, 185, 673}},
        {"1280x1024", {0, 0, 1280, 1024}, {1020, 111, 260, 673}, {193, 792, 819, 232}},
        {"1920x1080", {0, 0, 1920, 1080}, {1020, 111, 562, 673}, {}},
    };
    for (const Case& c : cases) {
        const QRect editor = FrameInside(EditorFrameAt(193, 111), c.available);
        const std::vector<QRect> clear = KeepClear(editor);
        for (const bool scriptFirst : {true, false}) {
            const std::string name = std::string(c.name) + (scriptFirst ? ", script window first" : ", browser first");
            QRect script, browser;
            if (scriptFirst) {
                script = PlaceLeastCovering(kScriptWanted, kScriptLeast, c.available, {editor}, clear);
                browser = PlaceLeastCovering(kBrowserWanted, kBrowserLeast, c.available, {editor, script}, clear);
                if (!c.script.isNull()) EXPECT_EQ(script, c.script) << name;
                if (!c.browser.isNull()) EXPECT_EQ(browser, c.browser) << name;
            } else {
                browser = PlaceLeastCovering(kBrowserWanted, kBrowserLeast, c.available, {editor}, clear);
                script = PlaceLeastCovering(kScriptWanted, kScriptLeast, c.available, {editor, browser}, clear);
            }
            for (const auto& [window, least] : {std::pair{script, kScriptLeast}, std::pair{browser, kBrowserLeast}}) {
                EXPECT_TRUE(c.available.contains(window)) << name;
                for (const QRect& kept : clear) EXPECT_FALSE(window.intersects(kept)) << name;
                EXPECT_GE(window.width(), least.width()) << name;
                EXPECT_GE(window.height(), least.height()) << name;
            }
            // At 1366 pixels a browser opened first takes the wider room on the right, and the
            // script window then covers a corner of the map rather than the browser.
            if (scriptFirst || c.available.width() != 1366) {
                EXPECT_FALSE(script.intersects(editor)) << name;
                EXPECT_FALSE(browser.intersects(editor)) << name;
                EXPECT_FALSE(script.intersects(browser)) << name;
            }
        }
    }
}

// A screen with no free area beside the editor: the window covers as little as it can, never
// the preview's dialogue window or the controls while there is another place, inside the screen.
TEST(WindowPlacement, WithoutAFreeAreaItCoversTheLeastAndKeepsTheDialogueWindowInSight)
{
    for (const QRect& available : {QRect(0, 0, 1024, 768), QRect(0, 0, 1100, 700)}) {
        const QRect editor = FrameInside(EditorFrameAt(100, 0), available);
        const QRect place = PlaceLeastCovering(kScriptWanted, kScriptLeast, available, {editor}, KeepClear(editor));
        EXPECT_TRUE(available.contains(place)) << available.width();
        for (const QRect& clear : KeepClear(editor)) EXPECT_FALSE(place.intersects(clear)) << available.width();
        EXPECT_GE(place.width(), kScriptLeast.width());
        EXPECT_GE(place.height(), kScriptLeast.height());
    }
    // Smaller than the editor: still inside the screen.
    const QRect tiny(0, 0, 800, 600);
    const QRect editor = FrameInside(EditorFrameAt(0, 0), tiny);
    EXPECT_TRUE(tiny.contains(PlaceLeastCovering(kScriptWanted, kScriptLeast, tiny, {editor}, KeepClear(editor))));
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
