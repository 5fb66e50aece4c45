// The archive catalogue: listing once, loading on first request, keeping what loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ArchiveFolder.h"
#include "ErrorOf.h"
#include "platform/Error.h"
#include "scenario/DtxList.h"

namespace pellomir {
namespace {

using testing::ErrorOf;

// TDtxList is given the TEX folder path with its trailing slash.
class DtxListTest : public testing::ArchiveFolder {
protected:
    void SetUp() override
    {
        ArchiveFolder::SetUp();
        MakeFolder("TEX");
        tex_ = root_ + "TEX/";
    }

    std::string tex_;
};

TEST_F(DtxListTest, ListsArchiveFilesOnly)
{
    WriteArchive("TEX/0382.dtx.zip", 1);
    WriteArchive("TEX/0421.DTX.ZIP", 1);
    WriteFile("TEX/0500.dtx", "x");
    WriteFile("TEX/0501.dtx.zip.bak", "x");
    MakeFolder("TEX/0600.dtx.zip");

    // Only entries ending in .dtx.zip, in any case, are listed; a plain .dtx, a .bak suffix and a
    // directory are left out.
    TDtxList list(tex_);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.FileName(0), "0382.dtx.zip");
    EXPECT_EQ(list.FileName(1), "0421.DTX.ZIP");
    EXPECT_EQ(ErrorOf([&] { list.GetDtx("0600.dtx.zip"); }), "0600.dtx.zipは存在しないファイルです");
}

TEST_F(DtxListTest, FindsWithoutCaseAndOpensTheListedName)
{
    WriteArchive("TEX/0382.dtx.zip", 3);
    TDtxList list(tex_);

    // Lookup ignores case; the first request loads the archive, and later requests return the same
    // object.
    const TDtx& upper = list.GetDtx("0382.DTX.ZIP");
    EXPECT_EQ(upper.ImageCount(), 3);
    EXPECT_TRUE(list.IsLoaded(0));
    EXPECT_EQ(&list.GetDtx("0382.dtx.zip"), &upper);

    // Read once: what the file holds now no longer matters.
    std::filesystem::remove(tex_ + "0382.dtx.zip");
    // The loaded archive is kept, so the deleted file is never opened again.
    EXPECT_EQ(&list.GetDtx("0382.Dtx.Zip"), &upper);
}

TEST_F(DtxListTest, FirstListedMatchWins)
{
    WriteArchive("TEX/a.dtx.zip", 2);
    WriteArchive("TEX/A.DTX.ZIP", 5);  // lists first: equal names without case sort in byte order
    TDtxList list(tex_);
    ASSERT_EQ(list.Count(), 2u);
    // Five images show that the first listed A.DTX.ZIP was the match; the second entry stays
    // unloaded.
    EXPECT_EQ(list.GetDtx("a.dtx.zip").ImageCount(), 5);
    EXPECT_FALSE(list.IsLoaded(1));
}

TEST_F(DtxListTest, NameNotListed)
{
    WriteArchive("TEX/0382.dtx.zip", 1);
    TDtxList list(tex_);
    WriteArchive("TEX/0999.dtx.zip", 1);  // too late: the folder is listed once

    EXPECT_EQ(ErrorOf([&] { list.GetDtx("0999.dtx.zip"); }), "0999.dtx.zipは存在しないファイルです");
    EXPECT_EQ(ErrorOf([&] { list.GetDtx("0382"); }), "0382は存在しないファイルです");
    // An empty or partial name finds nothing; only whole names match.
    EXPECT_EQ(ErrorOf([&] { list.GetDtx(""); }), "は存在しないファイルです");
}

TEST_F(DtxListTest, NoFolder)
{
    for (const std::string& folder : {root_ + "missing/", std::string(root_ + "TEX/none/")}) {
        // A missing folder gives an empty list instead of an error at construction.
        TDtxList list(folder);
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_EQ(ErrorOf([&] { list.GetDtx("0382.dtx.zip"); }), "0382.dtx.zipは存在しないファイルです");
    }
}

TEST_F(DtxListTest, FailedLoadKeepsNothingAndIsTriedAgain)
{
    // Contents that cannot load as an archive.
    WriteFile("TEX/0382.dtx.zip", std::string("\x10\x00\x00\x00garbage", 11));
    TDtxList list(tex_);

    const std::string first = ErrorOf([&] { list.GetDtx("0382.dtx.zip"); });
    EXPECT_NE(first, "(no error)");
    // A failure is not remembered: the second request reads again and fails the same way.
    EXPECT_EQ(ErrorOf([&] { list.GetDtx("0382.dtx.zip"); }), first);
    EXPECT_FALSE(list.IsLoaded(0));

    // Each request reads the file again, so a repaired file loads.
    WriteArchive("TEX/0382.dtx.zip", 4);
    EXPECT_EQ(list.GetDtx("0382.dtx.zip").ImageCount(), 4);
    EXPECT_TRUE(list.IsLoaded(0));
}

TEST_F(DtxListTest, UnloadAllReloadsFromDisk)
{
    WriteArchive("TEX/0382.dtx.zip", 2);
    WriteArchive("TEX/0421.dtx.zip", 1);
    TDtxList list(tex_);
    EXPECT_EQ(list.GetDtx("0382.dtx.zip").ImageCount(), 2);

    WriteArchive("TEX/0382.dtx.zip", 7);
    // Unloading keeps the listing, so the next request reads the rewritten file with 7 images.
    list.UnloadAll();
    EXPECT_FALSE(list.IsLoaded(0));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.GetDtx("0382.dtx.zip").ImageCount(), 7);
}

TEST_F(DtxListTest, ResetForgetsEverything)
{
    WriteArchive("TEX/0382.dtx.zip", 2);
    TDtxList list(tex_);
    list.GetDtx("0382.dtx.zip");

    // Reset drops the listing as well and does not scan the folder again.
    list.Reset();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(ErrorOf([&] { list.GetDtx("0382.dtx.zip"); }), "0382.dtx.zipは存在しないファイルです");
}

}  // namespace
}  // namespace pellomir
