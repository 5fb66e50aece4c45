// The app tests draw text, which needs a QGuiApplication (offscreen); one for the whole program.
#pragma once

#include <QGuiApplication>

namespace pellomir::testing {

inline void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "pellomir_app_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

}  // namespace pellomir::testing
