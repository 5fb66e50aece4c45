// The question for the game's data file, answered the way a person would: by typing a name or
// by cancelling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "GuiApplication.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "app/editor/form/GameFileDialog.h"

namespace pellomir {
namespace {

// Runs each of `answers` on the next modal window that shows, in turn, while `prompt` asks.
std::optional<std::string> AskWith(GameFileDialog& prompt, std::vector<std::function<void(QWidget&)>> answers)
{
    QTimer timer;
    QPointer<QWidget> last;
    size_t next = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr || shown == last || next >= answers.size()) return;
        last = shown;
        answers[next++](*shown);
    });
    timer.start(10);
    std::optional<std::string> answer = prompt.AskForDataFile();
    EXPECT_EQ(next, answers.size()) << "windows shown";
    return answer;
}

// Runs `answer` on the file dialog of a question whose reason was told already.
std::optional<std::string> AskAndAnswer(const std::function<void(QFileDialog&)>& answer)
{
    GameFileQuestions told;
    told.explained = true;
    GameFileDialog prompt(&told);
    return AskWith(prompt, {[&](QWidget& shown) {
                       auto* dialog = qobject_cast<QFileDialog*>(&shown);
                       ASSERT_NE(dialog, nullptr);
                       answer(*dialog);
                   }});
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
    // Steam's and Wine's prefixes are in hidden folders (.steam, .local, .wine).
    std::filesystem::create_directory(folder.Path() + ".steam");
    QStringList listed;
    AskAndAnswer([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder.Path()));
        auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 3; }, 5000));
        QTest::qWait(200);  // the listing arrives from a thread of its own
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        dialog.reject();
    });
    listed.sort();
    EXPECT_EQ(listed, QStringList({".steam", "ORLAVANE.DAT", "Sub"}));
}

// A first start without a game: before the first question a message says that the game was not
// found, where it was looked for, what to pick and that a second question follows; the first
// question opens in the first Steam library's steamapps/common (else the home folder), the second
// in the folder of the first answer, with no message again.
TEST(GameFileDialogTest, AFirstStartExplainsItselfAndAsksTwice)
{
    testing::EnsureGuiApplication();
    testing::TempFolder home("pellomir-home");
    std::filesystem::create_directories(home.Path() + ".wine");
    std::filesystem::create_directories(home.Path() + ".local/share/Steam/steamapps/common/Orlavane");
    const testing::ScopedEnv homeVariable("HOME", home.Path());
    const testing::ScopedEnv noPrefix("WINEPREFIX", std::nullopt);
    const QString common = QString::fromStdString(home.Path() + ".local/share/Steam/steamapps/common");
    const QString game = common + "/Orlavane";

    GameFileQuestions questions;
    QString notice;
    QString firstOpened;
    GameFileDialog first(&questions);
    const auto answer = AskWith(first, {[&](QWidget& shown) {
                                            auto* box = qobject_cast<QMessageBox*>(&shown);
                                            ASSERT_NE(box, nullptr) << "a message comes first";
                                            notice = box->text();
                                            box->accept();
                                        },
                                        [&](QWidget& shown) {
                                            auto* dialog = qobject_cast<QFileDialog*>(&shown);
                                            ASSERT_NE(dialog, nullptr);
                                            EXPECT_EQ(dialog->windowTitle(), "Orlavane.datの場所を指定して下さい");
                                            EXPECT_TRUE(dialog->filter() & QDir::Hidden);
                                            firstOpened = dialog->directory().absolutePath();
                                            dialog->setDirectory(game);
                                            dialog->selectFile(QStringLiteral("Orlavane.dat"));
                                            static_cast<QDialog&>(*dialog).accept();
                                        }});
    EXPECT_EQ(answer, (game + "/Orlavane.dat").toStdString());
    EXPECT_EQ(firstOpened, common);
    for (const QString& part : {QStringLiteral("did not find Orlavane"), QString::fromStdString(home.Path() + ".wine/ (~/.wine)"),
                                QStringLiteral("Orlavane.dat"), QStringLiteral("A second question"),
                                QStringLiteral("--game-dir"), QStringLiteral("PELLOMIR_GAME_DIR")})
        EXPECT_TRUE(notice.contains(part)) << part.toStdString() << " in: " << notice.toStdString();

    QString secondOpened;
    GameFileDialog second(&questions);
    AskWith(second, {[&](QWidget& shown) {
                auto* dialog = qobject_cast<QFileDialog*>(&shown);
                ASSERT_NE(dialog, nullptr) << "no message the second time";
                secondOpened = dialog->directory().absolutePath();
                dialog->reject();
            }});
    EXPECT_EQ(secondOpened, game);

    // Without Steam the question opens in the home folder.
    std::filesystem::remove_all(home.Path() + ".local");
    EXPECT_EQ(GameFileStartFolder(), QString::fromStdString(home.Path()));
}

// With no prefix at all, the message says where none was found.
TEST(GameFileDialogTest, TheMessageNamesThePlacesWhenThereIsNoPrefix)
{
    GameFolderSearch search;
    search.failure = "there is no Wine prefix: none in /h/.wine/, in a Steam library's steamapps/compatdata/";
    const QString notice = NoGameFoundNotice(search);
    EXPECT_TRUE(notice.contains(QString::fromStdString(search.failure))) << notice.toStdString();
    search.failure = "none of the 9 Wine prefixes searched names an existing game folder; the nearest: x";
    for (int i = 0; i < 9; ++i) search.searched.push_back("/p" + std::to_string(i) + "/ (Lutris)");
    const QString many = NoGameFoundNotice(search);
    EXPECT_TRUE(many.contains("/p7/ (Lutris)") && !many.contains("/p8/") && many.contains("1 more")) << many.toStdString();
    EXPECT_TRUE(many.contains("the nearest: x")) << many.toStdString();
}

// Asked twice at start-up (the scenario data, then the window), the second question opens where
// the first answer was found; a cancelled question leaves that folder as it was.
TEST(GameFileDialogTest, AskedAgainItOpensInTheFolderOfTheLastAnswer)
{
    testing::EnsureGuiApplication();
    testing::TempFolder folder("pellomir-dialog");
    std::filesystem::create_directory(folder.Path() + "Game");
    const QString game = QString::fromStdString(folder.Path() + "Game");
    GameFileQuestions questions;
    questions.explained = true;
    const auto ask = [&](const std::function<void(QFileDialog&)>& answer) {
        GameFileDialog prompt(&questions);
        return AskWith(prompt, {[&](QWidget& shown) {
                           auto* dialog = qobject_cast<QFileDialog*>(&shown);
                           ASSERT_NE(dialog, nullptr);
                           answer(*dialog);
                       }});
    };
    ask([&](QFileDialog& dialog) {
        dialog.setDirectory(game);
        dialog.selectFile(QStringLiteral("Orlavane.dat"));
        static_cast<QDialog&>(dialog).accept();
    });
    for (int question = 0; question < 2; ++question) {
        QString opened;
        ask([&](QFileDialog& dialog) {
            opened = dialog.directory().absolutePath();
            dialog.reject();
        });
        EXPECT_EQ(opened, game) << question;
    }
}

}  // namespace
}  // namespace pellomir
