#include "app/editor/form/GameFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "platform/Directory.h"
#include "platform/WinePrefix.h"
#include "scenario/WinePrefixPlaces.h"

namespace pellomir {

namespace {

// A long list of Steam apps would push the message off the screen; the rest is counted.
constexpr size_t kPrefixesShown = 8;

}  // namespace

GameFileDialog::GameFileDialog(GameFileQuestions* questions) : questions_(questions ? *questions : own_) {}

QString NoGameFoundNotice(const GameFolderSearch& search)
{
    QString text = QStringLiteral("Pellomir did not find Orlavane: no Wine prefix's registry names an existing game folder.\n\n");
    if (search.searched.empty()) {
        text += QString::fromStdString(search.failure) + QStringLiteral(".\n");
    } else {
        text += QStringLiteral("Wine prefixes searched (as `pellomir find-game --verbose` tells):\n");
        for (size_t i = 0; i < search.searched.size() && i < kPrefixesShown; ++i)
            text += QStringLiteral("  ") + QString::fromStdString(search.searched[i]) + QLatin1Char('\n');
        if (search.searched.size() > kPrefixesShown)
            text += QStringLiteral("  … and %1 more\n").arg(search.searched.size() - kPrefixesShown);
        if (!search.failure.empty())
            text += QStringLiteral("Nearest: ") + QString::fromStdString(search.failure) + QStringLiteral(".\n");
    }
    text += QStringLiteral(
        "\nIn the next window, pick the game's data file Orlavane.dat in the folder the game is installed in "
        "(hidden folders such as .steam and .local are shown). This answer gives the portraits and the dialogue "
        "window.\n\n"
        "A second question of the same kind follows: its answer is where the window lists the maps. Cancel leaves "
        "that part without a game folder.\n\n"
        "To be asked neither, start Pellomir with --game-dir DIR or PELLOMIR_GAME_DIR=DIR.");
    return text;
}

QString GameFileStartFolder()
{
    const std::string home = HomeFolder();
    if (home.empty()) return QDir::homePath();
    const std::string withSlash = home.back() == '/' ? home : home + "/";
    const std::vector<std::string> libraries = SteamLibraryFolders(withSlash);
    if (!libraries.empty()) {
        const std::string common = FindSubfolder(FindSubfolder(libraries.front(), "steamapps"), "common");
        if (DirectoryExists(common)) return QString::fromStdString(common);
    }
    return QString::fromStdString(withSlash);
}

std::optional<std::string> GameFileDialog::AskForDataFile()
{
    if (!questions_.explained) {
        questions_.explained = true;
        QMessageBox notice(QMessageBox::Information, QStringLiteral("Pellomir"), NoGameFoundNotice(SearchGameFolder()),
                           QMessageBox::Ok);
        notice.setObjectName(QStringLiteral("NoGameFoundNotice"));
        notice.exec();
    }
    // The second question opens where the first answer was found.
    const QString start = questions_.lastAnswerFolder.isEmpty() ? GameFileStartFolder() : questions_.lastAnswerFolder;
    QFileDialog dialog(nullptr, QStringLiteral("Orlavane.datの場所を指定して下さい"), start);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist; one without an extension gets ".dat".
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    // One entry whose pattern is the data file's name. The game's files come from Windows, so
    // the name is matched without regard to letter case (Qt's own dialog does that).
    dialog.setNameFilter(QStringLiteral("Orlavane.dat (Orlavane.dat)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Steam's and Wine's prefixes live under .steam, .local and .wine.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setObjectName(QStringLiteral("GameFileDialog"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString answer = dialog.selectedFiles().first();
    questions_.lastAnswerFolder = QFileInfo(answer).absolutePath();
    return answer.toStdString();
}

}  // namespace pellomir
