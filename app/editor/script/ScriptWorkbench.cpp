#include "app/editor/script/ScriptWorkbench.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/editor/base/EditorScene.h"
#include "app/editor/base/ErrorBox.h"
#include "app/editor/script/ScriptJumpServer.h"
#include "app/editor/base/WindowPlacement.h"
#include "app/scene/DialogueTextFit.h"
#include "app/scene/ScriptCheck.h"
#include "platform/Stream.h"

namespace pellomir {

namespace {

// The smallest script window that still shows the start of a line's command and a dozen lines:
// narrow enough for the room beside the editor on a 1280-pixel screen.
constexpr QSize kScriptWindowMinimum(240, 300);
// The size it asks for where there is room.
constexpr int kScriptWindowWidth = 560;
constexpr int kScriptWindowHeight = 640;

}  // namespace

ScriptWorkbench::ScriptWorkbench(EditorScene& scene, QWidget& editorWindow,
                                 const std::vector<QPushButton*>& openButtons, const SlotGuard& guard,
                                 ScriptLinesCheck checker)
    : scene_(scene), editorWindow_(editorWindow), checker_(std::move(checker))
{
    const auto open = [this, &guard] {
        guard([this] {
            ScriptWindow& window = MakeWindow();
            window.show();
            window.AskToOpen();
        });
    };
    for (QPushButton* button : openButtons) connect(button, &QPushButton::clicked, this, open);
    auto* key = new QShortcut(QKeySequence::Open, &editorWindow);
    connect(key, &QShortcut::activated, this, open);

    // The writer has just typed in the editor: writing back and saving work from there as well,
    // while the script window shows a script (it says what became of them in its status line).
    const std::pair<QKeySequence, QAction* (ScriptWindow::*)() const> forwarded[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_R), &ScriptWindow::ReplaceLineAction},
        {QKeySequence(Qt::CTRL | Qt::Key_I), &ScriptWindow::InsertAfterAction},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), &ScriptWindow::InsertBackgroundAfterAction},
        {QKeySequence::Save, &ScriptWindow::SaveAction},
    };
    for (const auto& [keys, action] : forwarded) {
        auto* shortcut = new QShortcut(keys, &editorWindow);
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            if (window_ && window_->isVisible() && !window_->ScriptPath().empty()) (window_.get()->*action)()->trigger();
        });
    }
}

ScriptWorkbench::~ScriptWorkbench() = default;

ScriptWindow& ScriptWorkbench::MakeWindow()
{
    if (window_) return *window_;
    window_ = std::make_unique<ScriptWindow>(static_cast<ScriptTarget&>(*this), checker_);
    // The program ends with the editor window, which closes this one first.
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    // Where it covers the least of the editor, its frame inside the screen; a place the window
    // remembers wins. Worked out again once the window manager has framed it, when its title bar
    // and borders are known (until then they are taken to be the editor's).
    if (window_->PlaceRemembered()) {
        KeepFrameOnScreen(*window_);
    } else {
        PlaceWindow();
        KeepFrameOnScreen(*window_, [this] { PlaceWindow(); });
    }
    return *window_;
}

void ScriptWorkbench::PlaceWindow()
{
    PlaceNewWindow(*window_, editorWindow_, QSize(kScriptWindowWidth, kScriptWindowHeight), kScriptWindowMinimum);
}

void ScriptWorkbench::ShowScriptLine(const std::string& path, int64_t line)
{
    ScriptWindow& window = MakeWindow();
    if (!window.OpenScript(path, line)) return;
    BringToFront(window);
}

ScriptJumpAnswer ScriptWorkbench::JumpToScriptLine(const std::string& path, int64_t line)
{
    ScriptWindow& window = MakeWindow();
    ScriptJumpAnswer answer;
    try {
        answer = window.JumpTo(path, line);
    } catch (const std::exception& error) {
        return {ScriptJumpOutcome::Failed, MessageOf(error)};
    }
    // Also when the request is kept: the question is where the person looks next.
    BringToFront(window);
    return answer;
}

ScriptJumpAnswer ScriptWorkbench::ShowHeldScene(const ScriptJumpRequest& request)
{
    try {
        scene_.ApplyScriptScene(request.scene->background, request.scene->dialogue);
    } catch (const std::exception& error) {
        return {ScriptJumpOutcome::Failed, MessageOf(error)};
    }
    ScriptWindow& window = MakeWindow();
    const QString name = QString::fromStdString(std::filesystem::path(request.path).filename().string());
    window.statusBar()->showMessage(QStringLiteral("Line %1 of %2 as the text editor holds it%3")
                                        .arg(request.line)
                                        .arg(name, request.scene->saved ? QString() : QStringLiteral(" (unsaved)")));
    // Following the cursor, the keyboard stays with the text editor.
    if (!request.scene->follow) BringToFront(window);
    return {ScriptJumpOutcome::Done, {}};
}

void ScriptWorkbench::BringToFront(ScriptWindow& window)
{
    // From a text editor both windows are often minimised: they come back as they were before
    // (maximised stays maximised), the script window last, as the one the person works in.
    for (QWidget* shown : {static_cast<QWidget*>(&editorWindow_), static_cast<QWidget*>(&window)}) {
        if (shown->isMinimized()) shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
        shown->show();
        shown->raise();
    }
    window.activateWindow();
}

bool ScriptWorkbench::ListenForJumps(const std::string& socketPath)
{
    auto server = std::make_unique<ScriptJumpServer>([this](const ScriptJumpRequest& request) {
        // A scene the text editor holds unsaved is its text's, not the file's: the scene is set
        // from the commands it sent, and no line of the file is selected, as none is that text.
        // So is a scene that follows the editor's cursor, which leaves the windows where they are.
        if (request.scene && (!request.scene->saved || request.scene->follow)) return ShowHeldScene(request);
        return JumpToScriptLine(request.path, request.line);
    });
    if (!server->Listen(socketPath)) return false;
    jumps_ = std::move(server);
    return true;
}

ScriptLinesCheck ScriptWorkbench::CheckerFor(Scenario& scenario, std::shared_ptr<SceneMaps> maps)
{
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
                stream.SetPosition(0);
                checker.CheckScript(stream, document.Encoding(),
                                    [&](const ScriptLine& line, const LineCheck& check) { add(line.number, check); });
            } else {
                for (size_t i = first; i < first + count; ++i)
                    add(static_cast<int64_t>(i) + 1, checker.CheckDocumentLine(document, i));
            }
        } catch (const std::exception& error) {
            findings.push_back({static_cast<int64_t>(first) + 1, true, MessageOf(error)});
        }
        return findings;
    };
}

void ScriptWorkbench::ApplyScriptScene(const std::string& background, const std::string& dialogue)
{
    scene_.ApplyScriptScene(background, dialogue);
}

void ScriptWorkbench::ComposeCommands()
{
    scene_.Redraw();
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
