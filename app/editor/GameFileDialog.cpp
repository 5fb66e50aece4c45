#include "app/editor/GameFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace pellomir {

namespace {

// The folder of the last answer: the question asked again (the window asks after the scenario
// data did) opens where the person found the file the first time.
QString& LastAnswerFolder()
{
    static QString folder;
    return folder;
}

}  // namespace

std::optional<std::string> GameFileDialog::AskForDataFile()
{
    QFileDialog dialog(nullptr, QStringLiteral("Orlavane.datの場所を指定して下さい"), LastAnswerFolder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist; one without an extension gets ".dat".
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    // One entry whose pattern is the data file's name. The game's files come from Windows, so
    // the name is matched without regard to letter case (Qt's own dialog does that).
    dialog.setNameFilter(QStringLiteral("Orlavane.dat (Orlavane.dat)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setObjectName(QStringLiteral("GameFileDialog"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString answer = dialog.selectedFiles().first();
    LastAnswerFolder() = QFileInfo(answer).absolutePath();
    return answer.toStdString();
}

}  // namespace pellomir
