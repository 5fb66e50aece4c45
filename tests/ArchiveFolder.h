// A temporary folder for catalogue and scenario tests, with packed DTX archives written into it.
// Image i of a written archive has DisplayHeight 100 + i, so tests can tell images apart.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "formats/Dtx.h"
#include "sample/DtxWriter.h"
#include "sample/PackedWriter.h"

namespace pellomir::testing {

class ArchiveFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (std::filesystem::temp_directory_path() / "pellomir_archives_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ + "/";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // A packed archive of `imageCount` run-less images at root_ + `name`.
    void WriteArchive(const std::string& name, int imageCount)
    {
        DtxArchiveData archive;
        for (int i = 0; i < imageCount; ++i) {
            DtxImageData image;
            image.header.DisplayHeight = 100 + i;
            archive.images.push_back(image);
        }
        WriteFileBytes(root_ + name, PackBytes(WriteDtx(archive)));
    }

    void WriteFile(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(root_ + name, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    }

    void MakeFolder(const std::string& name) { std::filesystem::create_directories(root_ + name); }

    std::string root_;
};

}  // namespace pellomir::testing
