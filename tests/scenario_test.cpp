// Portrait lookup over the catalogue and the NPC table, and the NPC items of the character picker.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "ArchiveFolder.h"
#include "ErrorOf.h"
#include "platform/Error.h"
#include "scenario/Characters.h"
#include "scenario/NpcDefs.h"
#include "scenario/FindGamePath.h"
#include "scenario/Scenario.h"

namespace pellomir {
namespace {

using testing::ErrorOf;

// Keeps the given order, which matters because lookups take the first matching line.
StringList Table(std::initializer_list<const char*> lines)
{
    StringList table;
    for (const char* line : lines) table.Add(line);
    return table;
}

TEST(CharacterTable, PickerEntriesAndArchiveNames)
{
    const std::pair<int32_t, const char*> players[] = {{0, "1145.dtx.zip"}, {1, "1147.dtx.zip"}, {2, "0421.dtx.zip"},
                                                       {3, "1138.dtx.zip"}, {7, "1140.dtx.zip"}, {8, "1136.dtx.zip"},
                                                       {9, "0419.dtx.zip"}, {10, "0825.dtx.zip"}};
    // Player numbers map to archives through PlayerArchive, and ArchiveFileName turns the result
    // into the zip name.
    for (const auto& [number, file] : players) EXPECT_EQ(ArchiveFileName(PlayerArchive(number)), file) << number;
    // Numbers with no archive, including negatives, give NoArchive instead of throwing.
    for (int32_t other : {4, 5, 6, 11, 15, 16, 17, -1}) EXPECT_EQ(PlayerArchive(other), NoArchive) << other;

    // CharacterAt takes a picker index and CharacterIndexOf maps a player number back to one:
    // player 10 sits at index 7 and player 4 has none. Index 9 is past the end and raises the
    // list-index message carrying 9.
    EXPECT_STREQ(CharacterAt(4).item, "7.Orsa");
    EXPECT_STREQ(CharacterAt(8).item, "16.NPC");
    EXPECT_TRUE(CharacterAt(8).IsNpc());
    EXPECT_EQ(CharacterIndexOf(10), 7);
    EXPECT_EQ(CharacterIndexOf(4), std::nullopt);
    EXPECT_EQ(ErrorOf([] { CharacterAt(9); }), "リストのインデックスが範囲を超えています (9)");
}

// A game folder whose image folder is spelt "Tex", holding the archives the cases below ask for.
class ScenarioTest : public testing::ArchiveFolder {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that root_ exists before folders and archives are written
        // into it.
        ArchiveFolder::SetUp();
        MakeFolder("Tex");
        WriteArchive("Tex/0421.dtx.zip", 3);
        WriteArchive("Tex/0825.dtx.zip", 6);
        WriteArchive("Tex/1134.dtx.zip", 4);
        // The second argument sets how far each archive's image indexes reach in the cases below:
        // 0421 answers index 2 but not 3, 0825 answers 5 and 1134 answers 3 but not 99.
        WriteArchive("Tex/1512.dtx.zip", 13);
    }

    // The image `index` of the catalogue's archive `name`.
    static const TDtxImage* ImageOf(Scenario& scenario, const std::string& name, int32_t index)
    {
        // Returns the address inside the catalogue's loaded archive, so the EXPECT_EQs compare
        // pointers and pass only when GetCharaImage returns that same image.
        return &scenario.GetDtx(name).Images(index);
    }
};

TEST_F(ScenarioTest, PlayerPortraits)
{
    Scenario scenario(root_, StringList());
    ASSERT_NE(scenario.DtxCatalogue(), nullptr);
    EXPECT_EQ(scenario.GetCharaImage(2, 0), ImageOf(scenario, "0421.dtx.zip", 0));
    EXPECT_EQ(scenario.GetCharaImage(10, 5), ImageOf(scenario, "0825.dtx.zip", 5));
    EXPECT_EQ(scenario.GetCharaImage(10, 5)->DisplayHeight(), 105);
    // An image index out of range, including a negative one, gives nullptr and not an error.
    EXPECT_EQ(scenario.GetCharaImage(2, 3), nullptr);
    EXPECT_EQ(scenario.GetCharaImage(2, -1), nullptr);
    // Player 0's archive is not written. Because the folder exists, the message names the file
    // without the no-folder advice.
    EXPECT_EQ(ErrorOf([&] { scenario.GetCharaImage(0, 0); }), "1145.dtx.zipは存在しないファイルです");
}

TEST_F(ScenarioTest, NpcPortraits)
{
    // Lines are found by the text before "=", so "007" never answers id 7 and the "7=" line does.
    // Blanks around fields are trimmed, "$46E" (1134) and "0x3" are read as hex, and "421" is
    // padded to "0421.dtx.zip". A negative, too large, non-numeric or empty image number, or
    // archive -1, gives nullptr.
    Scenario scenario(root_, Table({
        "7=1512,12,Name",
        "007=1134,1,Zero",
        "5=1134,1,First",
        "5=1134,2,Second",
        "-3=1134,3,Negative",
        "8= 1134 ,\t2 ,Blanks",
        "9=$46E,0x3,Hex",
        "10=421,2,Short",
        "11=1134,-1,Minus",
        "12=1134,99,Name",
        "13=1134,none,Name",
        "14=1134,,Name",
        "15=-1,0,Name",
    }));
    EXPECT_EQ(scenario.GetCharaImage(16, 7), ImageOf(scenario, "1512.dtx.zip", 12));
    EXPECT_EQ(scenario.GetCharaImage(16, 5), ImageOf(scenario, "1134.dtx.zip", 1));  // the first of two
    EXPECT_EQ(scenario.GetCharaImage(16, -3), ImageOf(scenario, "1134.dtx.zip", 3));
    EXPECT_EQ(scenario.GetCharaImage(16, 8), ImageOf(scenario, "1134.dtx.zip", 2));
    EXPECT_EQ(scenario.GetCharaImage(16, 9), ImageOf(scenario, "1134.dtx.zip", 3));
    EXPECT_EQ(scenario.GetCharaImage(16, 10), ImageOf(scenario, "0421.dtx.zip", 2));
    // Ids 1, 2 and 70 have no line at all.
    for (int32_t id : {11, 12, 13, 14, 15, 1, 2, 70}) EXPECT_EQ(scenario.GetCharaImage(16, id), nullptr) << id;
}

// Without a game folder there is no catalogue: a lookup that stays clear of archives answers,
// one that reaches for an archive fails in an orderly way, as with an empty catalogue.
TEST_F(ScenarioTest, WhatTouchesTheCatalogue)
{
    Scenario scenario("", Table({"12=abc,3,Name", "13=1134,none,Name", "14=1134,99,Name", "007=1512,12,Name",
                                 "15=,3,Name", "16=-1,3,Name"}));
    ASSERT_EQ(scenario.DtxCatalogue(), nullptr);
    // Non-player character types answer nullptr without reaching for an archive.
    for (int32_t type : {4, 5, 6, 11, 15, 17, -1}) EXPECT_EQ(scenario.GetCharaImage(type, 0), nullptr) << type;
    // Id 12 names no valid archive, 7 has no "7=" line, 15 has an empty archive field, 16 names
    // archive -1 and 2 has no line, so none of them needs the catalogue.
    for (int32_t id : {12, 7, 15, 16, 2}) EXPECT_EQ(scenario.GetCharaImage(16, id), nullptr) << id;
    // The archive is asked for before the image number is tested; the message names the cause.
    const std::string noFolder = std::string("は存在しないファイルです。") + NoGameFolderAdvice;
    EXPECT_EQ(ErrorOf([&] { scenario.GetCharaImage(16, 13); }), "1134.dtx.zip" + noFolder);
    EXPECT_EQ(ErrorOf([&] { scenario.GetCharaImage(16, 14); }), "1134.dtx.zip" + noFolder);
    EXPECT_EQ(ErrorOf([&] { scenario.GetCharaImage(2, 99); }), "0421.dtx.zip" + noFolder);
}

TEST_F(ScenarioTest, OutOfRangeImageStillLoadsTheArchive)
{
    Scenario scenario(root_, Table({"12=1134,99,Name", "13=1134,none,Name", "14=abc,3,Name"}));
    TDtxList& catalogue = *scenario.DtxCatalogue();
    // The catalogue lists the Tex archives in name order, which puts 1134 at index 2.
    ASSERT_EQ(catalogue.FileName(2), "1134.dtx.zip");

    // A non-numeric archive field loads nothing.
    EXPECT_EQ(scenario.GetCharaImage(16, 14), nullptr);
    for (size_t i = 0; i < catalogue.Count(); ++i) EXPECT_FALSE(catalogue.IsLoaded(i));
    EXPECT_EQ(scenario.GetCharaImage(16, 12), nullptr);
    EXPECT_TRUE(catalogue.IsLoaded(2));
    // Unloading first shows that a non-numeric image number also loads the archive before it
    // fails.
    catalogue.UnloadAll();
    EXPECT_EQ(scenario.GetCharaImage(16, 13), nullptr);
    EXPECT_TRUE(catalogue.IsLoaded(2));
}

TEST_F(ScenarioTest, NpcLineWithTooFewFields)
{
    Scenario scenario(root_, Table({"12=1134", "13=", "14", "15=,", "16=  ,  "}));
    // A value with one field fails when the image field (index 1) is asked for. An empty value has
    // no fields at all, so it fails at index 0.
    EXPECT_EQ(ErrorOf([&] { scenario.GetCharaImage(16, 12); }), "リストのインデックスが範囲を超えています (1)");
    EXPECT_EQ(ErrorOf([&] { scenario.GetCharaImage(16, 13); }), "リストのインデックスが範囲を超えています (0)");
    EXPECT_EQ(scenario.GetCharaImage(16, 14), nullptr);  // no "=": never found
    // An empty archive field answers nullptr before the image field is read.
    EXPECT_EQ(scenario.GetCharaImage(16, 15), nullptr);  // two empty fields
    // A comma followed by blanks adds no field: one empty field only.
    EXPECT_EQ(ErrorOf([&] { scenario.GetCharaImage(16, 16); }), "リストのインデックスが範囲を超えています (1)");
}

TEST_F(ScenarioTest, BuiltinTable)
{
    Scenario scenario(root_, "");
    EXPECT_EQ(scenario.NpcDefs().Count(), 155);
    EXPECT_EQ(scenario.GetCharaImage(16, 2), nullptr);
    EXPECT_EQ(scenario.GetCharaImage(16, 1), ImageOf(scenario, "1134.dtx.zip", 0));
}

TEST_F(ScenarioTest, CatalogueOnlyForAnExistingGameFolder)
{
    // A missing folder and an empty path both leave the catalogue null.
    EXPECT_EQ(Scenario(root_ + "missing/", StringList()).DtxCatalogue(), nullptr);
    EXPECT_EQ(Scenario("", StringList()).DtxCatalogue(), nullptr);
    // Without a folder the missing archive's message names the cause and the ways to give one.
    for (const std::string& folder : {std::string(), root_ + "missing/"}) {
        Scenario none(folder, StringList());
        const std::string message = ErrorOf([&] { none.GetCharaImage(2, 0); });
        EXPECT_TRUE(message.starts_with("0421.dtx.zipは存在しないファイルです。No game folder is set: ")) << message;
        for (const char* way : {"--game-dir", "PELLOMIR_GAME_DIR", "Wine registry"})
            EXPECT_NE(message.find(way), std::string::npos) << message;
    }
    MakeFolder("bare");
    // An existing folder with no image folder gets a catalogue with zero entries, and its error
    // carries no advice.
    Scenario bare(root_ + "bare/", StringList());  // no image folder: an empty catalogue
    ASSERT_NE(bare.DtxCatalogue(), nullptr);
    EXPECT_EQ(bare.DtxCatalogue()->Count(), 0u);
    EXPECT_EQ(ErrorOf([&] { bare.GetCharaImage(2, 0); }), "0421.dtx.zipは存在しないファイルです");
}

TEST_F(ScenarioTest, TableFileBesideTheProgram)
{
    MakeFolder("bin");
    // The byte-order mark becomes part of the first key, so id 1 finds only the second line and
    // returns image 1. The CRLF line ends still give two entries.
    WriteFile("bin/npcdef.txt", "\xEF\xBB\xBF" "1=1134,0,A\r\n1=1134,1,B\r\n");
    Scenario marked(root_, root_ + "bin/");
    EXPECT_EQ(marked.NpcDefs().Count(), 2);
    EXPECT_EQ(marked.GetCharaImage(16, 1), ImageOf(marked, "1134.dtx.zip", 1));  // the marked line is never found

    WriteFile("bin/npcdef.txt", "");
    Scenario empty(root_, root_ + "bin/");
    // An empty table file gives zero entries; the built-in table of 155 is not used in its place.
    EXPECT_EQ(empty.NpcDefs().Count(), 0);
    EXPECT_EQ(empty.GetCharaImage(16, 1), nullptr);
}

TEST_F(ScenarioTest, NpcPickerItems)
{
    // NpcItem takes a table line index. The id comes from that line's key, and the image is looked
    // up by id like GetCharaImage. The quoted name unescapes doubled quotes and keeps its comma,
    // and the name bytes of key 4 are converted to the expected text.
    Scenario scenario(root_, Table({
        "1=1134,2,Ann",
        "1=1134,3,Bob",
        "007=1512,1,Cy",
        "3=1134,0,\"Big, \"\"Bo\"\"\"",
        "4=1134,1,\x95\x5C\x8E\xA6",
        "9=abc,0,Q",
        "5=1134,3",
        "x=1134,0,Z",
        "nonsense",
        "6=0999,0,Gone",
    }));
    struct Expected { const char* text; int32_t id; const TDtxImage* image; };
    const Expected expected[] = {
        {"1.Ann", 1, ImageOf(scenario, "1134.dtx.zip", 2)},
        {"1.Ann", 1, ImageOf(scenario, "1134.dtx.zip", 2)},  // the first line with the id
        {"007.Cy", 7, nullptr},                              // no line for 7
        {"3.Big, \"Bo\"", 3, ImageOf(scenario, "1134.dtx.zip", 0)},
        {"4.表示", 4, ImageOf(scenario, "1134.dtx.zip", 1)},
        {"9.Q", 9, nullptr},
    };
    for (int32_t line = 0; line < 6; ++line) {
        const NpcPickerItem item = scenario.NpcItem(line);
        EXPECT_EQ(item.text, expected[line].text) << line;
        EXPECT_EQ(item.id, expected[line].id) << line;
        EXPECT_EQ(item.image, expected[line].image) << line;
    }
    // A line with no name field (6) and one with no "=" (8) both fail asking for field 2. A
    // non-integer key (7) fails when parsed, and a missing archive (9) names its file.
    EXPECT_EQ(ErrorOf([&] { scenario.NpcItem(6); }), "リストのインデックスが範囲を超えています (2)");
    EXPECT_EQ(ErrorOf([&] { scenario.NpcItem(7); }), "'x' is not a valid integer value");
    EXPECT_EQ(ErrorOf([&] { scenario.NpcItem(8); }), "リストのインデックスが範囲を超えています (2)");
    EXPECT_EQ(ErrorOf([&] { scenario.NpcItem(9); }), "0999.dtx.zipは存在しないファイルです");
}

TEST_F(ScenarioTest, NpcPickerItemsWithoutCatalogue)
{
    Scenario scenario("", Table({"9=abc,0,Q", "1=1134,0,A"}));
    EXPECT_EQ(scenario.NpcItem(0).image, nullptr);
    // Without a catalogue, a name that is not a valid archive still gives a null image. A real
    // archive name fails, and its message carries the no-folder advice.
    EXPECT_EQ(ErrorOf([&] { scenario.NpcItem(1); }), std::string("1134.dtx.zipは存在しないファイルです。") + NoGameFolderAdvice);
}

}  // namespace
}  // namespace pellomir
