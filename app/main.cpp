/*
 * Passes the arguments to RunCommandLine with the editor window and language server entry points.
 */
#include "app/cli/CommandLine.h"
#include "app/editor/EditorMain.h"
#include "app/lsp/LanguageServerMain.h"

int main(int argc, char** argv)
{
    return pellomir::RunCommandLine(argc, argv, {pellomir::RunEditorWindow, pellomir::RunLanguageServer});
}
