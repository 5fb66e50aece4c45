// The app tests draw text and drive the editor window, which need a QApplication (offscreen);
// one for the whole program.
#pragma once

#include <QApplication>

namespace pellomir::testing {

inline void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "pellomir_app_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

}  // namespace pellomir::testing
