#include "app/cli/CommandLine.h"
#include "app/editor/EditorMain.h"

int main(int argc, char** argv)
{
    return pellomir::RunCommandLine(argc, argv, pellomir::RunEditorWindow);
}
