/*
 * ScriptWorkbench creates the script window on first use and then reuses it. That first use can be
 * an open button, the platform's Open key, ShowScriptLine or a jump request from ScriptJumpServer.
 * Acting as the window's ScriptTarget, it hands background and dialogue commands from the window
 * to the scene and reads the scene's current commands back. CheckerFor builds the function the
 * window calls to check a range of lines. It either reads the whole document as the script reader
 * would or checks lines one at a time.
 */
#include "app/editor/ScriptWorkbench.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

#include "app/editor/EditorScene.h"
#include "app/editor/ErrorBox.h"
#include "app/editor/ScriptJumpServer.h"
#include "app/scene/DialogueTextFit.h"
#include "app/scene/ScriptCheck.h"
#include "platform/Stream.h"

namespace pellomir {

ScriptWorkbench::ScriptWorkbench(EditorScene& scene, QWidget& editorWindow,
                                 const std::vector<QPushButton*>& openButtons, const SlotGuard& guard,
                                 ScriptLinesCheck checker)
    : scene_(scene), editorWindow_(editorWindow), checker_(std::move(checker))
{
    // The guard is captured by reference, so the SlotGuard passed in must outlive these
    // connections.
    const auto open = [this, &guard] {
        guard([this] {
            ScriptWindow& window = MakeWindow();
            window.show();
            window.AskToOpen();
        });
    };
    for (QPushButton* button : openButtons) connect(button, &QPushButton::clicked, this, open);
    // QShortcut's default window context makes the key work only while the editor window is
    // active.
    auto* key = new QShortcut(QKeySequence::Open, &editorWindow);
    connect(key, &QShortcut::activated, this, open);
}

ScriptWorkbench::~ScriptWorkbench() = default;

ScriptWindow& ScriptWorkbench::MakeWindow()
{
    if (window_) return *window_;
    window_ = std::make_unique<ScriptWindow>(static_cast<ScriptTarget&>(*this), checker_);
    // Beside the editor window where the screen has room, on its right, else on its left; a place
    // the window remembers wins.
    if (!window_->PlaceRemembered()) {
        const QRect editor = editorWindow_.frameGeometry();
        const QScreen* screen = editorWindow_.screen() ? editorWindow_.screen() : QGuiApplication::primaryScreen();
        const QRect room = screen ? screen->availableGeometry() : QRect();
        const int width = window_->width();
        // Example: with the editor's right edge at 900, a window 400 wide and room up to 1919,
        // 900+400+8 ≤ 1919, so x is 908. With no screen the room is an empty QRect whose right
        // edge is -1, so the window goes on the left, but no further left than 0.
        const int x = editor.right() + width + 8 <= room.right() ? editor.right() + 8 : std::max(room.left(), editor.left() - width - 8);
        window_->move(x, std::max(room.top(), editor.top()));
    }
    return *window_;
}

void ScriptWorkbench::ShowScriptLine(const std::string& path, int64_t line)
{
    ScriptWindow& window = MakeWindow();
    // If the script cannot be opened, the window is neither shown nor raised.
    if (!window.OpenScript(path, line)) return;
    window.show();
    // The editor is raised first and the script window last, so both come forward with the script
    // in front.
    editorWindow_.raise();
    window.raise();
    window.activateWindow();
}

bool ScriptWorkbench::ListenForJumps(const std::string& socketPath)
{
    // An empty reply means the jump succeeded; otherwise the reply is the exception's message.
    auto server = std::make_unique<ScriptJumpServer>([this](const ScriptJumpRequest& request) -> std::string {
        try {
            ShowScriptLine(request.path, request.line);
            return {};
        } catch (const std::exception& error) {
            return MessageOf(error);
        }
    });
    // If listening fails, the new server is dropped and any earlier jumps_ is kept.
    if (!server->Listen(socketPath)) return false;
    jumps_ = std::move(server);
    return true;
}

ScriptLinesCheck ScriptWorkbench::CheckerFor(Scenario& scenario, std::shared_ptr<SceneMaps> maps)
{
    // The scenario is held by reference and must outlive the checker; the maps are shared and kept
    // alive by it.
    return [&scenario, maps = std::move(maps)](const ScriptDocument& document, size_t first, size_t count) {
        ScriptChecker checker(*maps, scenario, MeasureDialogueTextFit);
        std::vector<ScriptLineFinding> findings;
        const auto add = [&](int64_t line, const LineCheck& check) {
            for (const ScriptFinding& finding : check.findings)
                findings.push_back({line, finding.severity == FindingSeverity::Error, finding.message});
        };
        try {
            if (first == 0 && count == document.LineCount()) {
                // The script as the file will hold it, read by the same reader as check and storyboard.
                const std::string bytes = document.Bytes();
                MemoryStream stream;
                stream.Write(bytes.data(), bytes.size());
                // The stream is rewound after writing so the checker reads from the start.
                stream.SetPosition(0);
                checker.CheckScript(stream, document.Encoding(),
                                    [&](const ScriptLine& line, const LineCheck& check) { add(line.number, check); });
            } else {
                for (size_t i = first; i < first + count; ++i)
                    add(static_cast<int64_t>(i) + 1, checker.CheckDocumentLine(document, i));
            }
        } catch (const std::exception& error) {
            // A thrown check becomes one error on the range's first line, and the findings
            // gathered before it are kept.
            findings.push_back({static_cast<int64_t>(first) + 1, true, MessageOf(error)});
        }
        return findings;
    };
}

void ScriptWorkbench::ApplyScriptScene(const std::string& background, const std::string& dialogue)
{
    scene_.ApplyScriptScene(background, dialogue);
}

std::string ScriptWorkbench::CurrentBackgroundCommand() const
{
    return scene_.BackgroundCommand();
}

std::string ScriptWorkbench::CurrentDialogueCommand() const
{
    return scene_.DialogueCommand();
}

}  // namespace pellomir
