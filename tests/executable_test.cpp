// The program's own folder comes from the running executable, not from the current folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/Executable.h"

namespace pellomir {
namespace {

TEST(Executable, FolderHoldsTheRunningProgram)
{
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');

    const std::filesystem::path saved = std::filesystem::current_path();
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(ExecutableFolder(), folder);
    std::filesystem::current_path(saved);
    EXPECT_TRUE(std::filesystem::exists(folder + "pellomir_tests"));
}

}  // namespace
}  // namespace pellomir
