// A suite of app tests over one sample game, written once for the whole suite, with the GUI
// application that drawing text and driving the window need.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GuiApplication.h"
#include "SampleGameFolder.h"

namespace pellomir::testing {

class SampleGameSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureGuiApplication();
        sample_ = new SampleGameFolder;
    }
    static void TearDownTestSuite()
    {
        delete sample_;
        sample_ = nullptr;
    }

    // The game folder, ending in '/'.
    static std::string Game() { return sample_->Path(); }

    static inline SampleGameFolder* sample_ = nullptr;
};

}  // namespace pellomir::testing
