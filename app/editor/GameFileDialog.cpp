#include "app/editor/GameFileDialog.h"

#include <QFileDialog>

namespace pellomir {

std::optional<std::string> GameFileDialog::AskForDataFile()
{
    QFileDialog dialog(nullptr, QStringLiteral("Orlavane.datの場所を指定して下さい"));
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
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace pellomir
