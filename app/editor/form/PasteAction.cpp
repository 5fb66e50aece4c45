/*
 * Applies the clipboard to the scene, one line at a time, when a Paste button or Ctrl+Shift+V is
 * used; both go through the guard. Each trimmed, non-blank line goes to the scene's script-line
 * parser inside one Paste step group. Failures are collected as numbered messages and thrown as
 * one Error only after the group has closed. Problem builds each message.
 */
#include "app/editor/form/PasteAction.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>

#include <string>

#include "app/editor/base/EditorScene.h"
#include "app/editor/base/ErrorBox.h"
#include "platform/Error.h"
#include "platform/Format.h"

namespace pellomir {

namespace {

// "Line 3, bg,1,2: what is wrong". A message that ends by quoting the line leaves the quote out,
// so the line is said once.
std::string Problem(size_t number, const std::string& line, const std::exception& error)
{
    // A line longer than 60 characters is quoted as its first 60 plus an ellipsis.
    constexpr size_t kShown = 60;
    std::string message = MessageOf(error);
    const std::string quote = ": " + line;
    // For example, the message "bad number: bg,1,x" for the line "bg,1,x" becomes "bad number". A
    // message that is nothing but the quote is left whole.
    if (message.size() > quote.size() && message.ends_with(quote)) message.resize(message.size() - quote.size());
    const std::string shown = line.size() > kShown ? line.substr(0, kShown) + "…" : line;
    return Format("Line %d, %s: ", static_cast<int>(number), shown.c_str()) + message;
}

}  // namespace

PasteAction::PasteAction(EditorScene& scene, QWidget& window, const std::vector<QPushButton*>& buttons,
                         const SlotGuard& guard)
    : scene_(scene)
{
    // The guard is captured by reference, so it must outlive every connection made here.
    const auto paste = [this, &guard] { guard([this] { Paste(); }); };
    for (QPushButton* button : buttons) connect(button, &QPushButton::clicked, this, paste);
    auto* key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")), &window);
    connect(key, &QShortcut::activated, this, paste);
}

void PasteAction::Paste()
{
    // CRLF is tried first, so it counts as one break rather than two.
    const QStringList lines =
        QGuiApplication::clipboard()->text().split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
    std::vector<std::string> problems;
    bool applied = false;
    {
        // The group lives in this block, so it closes before any error is thrown, and applied
        // lines stay as one undo step.
        const EditorScene::StepGroup step(scene_, EditorScene::GroupKind::Paste);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const std::string line = lines[i].trimmed().toStdString();
            if (line.empty()) continue;
            try {
                scene_.ApplyScriptLine(line);
                applied = true;
            } catch (const std::exception& error) {
                // The number counts blank lines too, so it matches the clipboard's own line
                // numbers.
                problems.push_back(Problem(static_cast<size_t>(i + 1), line, error));
            }
        }
        // Reached only when every line was blank.
        if (!applied && problems.empty()) throw Error("The clipboard holds no background or dialogue command");
        if (applied) {
            try {
                // The scene is redrawn only if some line changed it. A redraw failure joins the
                // list.
                scene_.Redraw();
            } catch (const std::exception& error) {
                problems.push_back(MessageOf(error));
            }
        }
    }
    if (!problems.empty()) {
        std::string message;
        for (const std::string& problem : problems) message += (message.empty() ? "" : "\n") + problem;
        throw Error(message);
    }
}

}  // namespace pellomir
