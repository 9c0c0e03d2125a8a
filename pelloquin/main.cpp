// Pelloquin: standard output and error become the log files in the working folder before
// anything else runs; then the game is made, run until no state is left, and shut down.
#include "program.h"

int main(int argc, char** argv) {
    Program::openLogs();
    {
        Program program(argc, argv);
        program.run();
    }
    return 0;
}
