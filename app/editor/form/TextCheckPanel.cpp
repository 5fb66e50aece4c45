/*
 * Keeps a label showing the dialogue text check for the scene's name and shown text. It runs again
 * on every name or text change, and once at construction so the label starts filled. Warnings turn
 * the text dark red.
 */
#include "app/editor/form/TextCheckPanel.h"

#include <QLabel>

#include "app/editor/base/EditorScene.h"
#include "app/scene/Commands.h"
#include "app/scene/TextCheck.h"

namespace pellomir {

TextCheckPanel::TextCheckPanel(EditorScene& scene, QLabel& label) : scene_(scene), label_(label)
{
    connect(&scene, &EditorScene::NameChanged, this, &TextCheckPanel::Update);
    connect(&scene, &EditorScene::TextChanged, this, &TextCheckPanel::Update);
    Update();
}

void TextCheckPanel::Update()
{
    const TextCheck check =
        CheckDialogueText(QString::fromStdString(scene_.Name()), QString::fromStdString(DialogueTextShown(scene_.Text())));
    const bool warn = HasWarnings(check);
    const QString text = DescribeTextCheck(check);
    // An unchanged description returns early and leaves the style as it was.
    if (text == label_.text()) return;
    label_.setText(text);
    label_.setStyleSheet(warn ? QStringLiteral("color: #b00000;") : QString());
}

}  // namespace pellomir
