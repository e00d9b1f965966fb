// Stays alive for the number of milliseconds given as its first argument (default 30000), then exits with 0.
// Copies of it under other names stand in for older program instances.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const long ms = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 30000;
    Sleep(static_cast<DWORD>(ms > 0 ? ms : 30000));
    return 0;
}
