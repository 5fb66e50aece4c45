// The question for the game's data file, answered the way a person would: by typing a name or
// by cancelling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "GuiApplication.h"
#include "TempFolder.h"
#include "app/editor/GameFileDialog.h"

namespace pellomir {
namespace {

// Runs `answer` on the dialog once it is shown.
std::optional<std::string> AskAndAnswer(const std::function<void(QFileDialog&)>& answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
    GameFileDialog prompt;
    return prompt.AskForDataFile();
}

TEST(GameFileDialogTest, AsksForTheDataFileAndGivesTheChosenPath)
{
    testing::EnsureGuiApplication();
    testing::TempFolder folder("pellomir-dialog");
    const auto answer = AskAndAnswer([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Orlavane.datの場所を指定して下さい");
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Orlavane.dat (Orlavane.dat)"});
        EXPECT_EQ(dialog.defaultSuffix(), "dat");
        // A name typed without an extension gets ".dat"; the file need not exist.
        dialog.setDirectory(QString::fromStdString(folder.Path()));
        dialog.selectFile(QStringLiteral("Orlavane"));
        static_cast<QDialog&>(dialog).accept();  // as the Open button does
    });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, folder.Path() + "Orlavane.dat");

    EXPECT_FALSE(AskAndAnswer([](QFileDialog& dialog) { dialog.reject(); }).has_value());
}

// The game's files come from Windows: the one filter lists the data file whatever its case, and
// nothing else but folders.
TEST(GameFileDialogTest, ListsTheDataFileWhateverItsCase)
{
    testing::EnsureGuiApplication();
    testing::TempFolder folder("pellomir-dialog");
    for (const char* name : {"ORLAVANE.DAT", "other.txt", "Orlavane.dat.bak"})
        std::ofstream(folder.Path() + name) << "x";
    std::filesystem::create_directory(folder.Path() + "Sub");
    QStringList listed;
    AskAndAnswer([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder.Path()));
        auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 2; }, 5000);
        QTest::qWait(200);  // the listing arrives from a thread of its own
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        dialog.reject();
    });
    listed.sort();
    EXPECT_EQ(listed, QStringList({"ORLAVANE.DAT", "Sub"}));
}

// Asked twice at start-up (the scenario data, then the window), the second question opens where
// the first answer was found; a cancelled question leaves that folder as it was.
TEST(GameFileDialogTest, AskedAgainItOpensInTheFolderOfTheLastAnswer)
{
    testing::EnsureGuiApplication();
    testing::TempFolder folder("pellomir-dialog");
    std::filesystem::create_directory(folder.Path() + "Game");
    const QString game = QString::fromStdString(folder.Path() + "Game");
    AskAndAnswer([&](QFileDialog& dialog) {
        dialog.setDirectory(game);
        dialog.selectFile(QStringLiteral("Orlavane.dat"));
        static_cast<QDialog&>(dialog).accept();
    });
    for (int question = 0; question < 2; ++question) {
        QString opened;
        AskAndAnswer([&](QFileDialog& dialog) {
            opened = dialog.directory().absolutePath();
            dialog.reject();
        });
        EXPECT_EQ(opened, game) << question;
    }
}

}  // namespace
}  // namespace pellomir
