// Pelloquin: start-up. Standard output and error become the log files in the working
// directory before anything else runs.
#include <cstdio>

int main(int, char**) {
    std::freopen("log.txt", "w", stdout);
    std::freopen("err.txt", "w", stderr);
    return 0;
}
