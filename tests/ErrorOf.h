// The message of the Error an action raises, or "(no error)": lets a table of cases compare
// messages in one expectation.
#pragma once

#include <functional>
#include <string>

#include "platform/Error.h"

namespace pellomir::testing {

inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace pellomir::testing
