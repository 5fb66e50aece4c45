#include "app/CommandLine.h"

int main(int argc, char** argv)
{
    return pellomir::RunCommandLine(argc, argv);
}
