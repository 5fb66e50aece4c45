/*
 * Starts a Qt core application named pellomir, lets Qt's command-line parser handle --help and
 * --version, and otherwise returns status 0.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QCommandLineParser>

namespace pellomir {

int RunCommandLine(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("pellomir");
    QCoreApplication::setApplicationVersion(PELLOMIR_VERSION);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    return 0;
}

}  // namespace pellomir
