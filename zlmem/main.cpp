#include <cstdio>
#include <cstring>

// The fitting driver is not built yet: the program only tells what it will take.
int main(int argc, char** argv)
{
    const bool help = argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::printf("USAGE: zlmem <map> <structure|map|list> <bandwidth> <cutoff> <resolution> [options]\n");
    if (!help) {
        std::printf("zlmem> the fitting run is not available in this build\n");
        return 1;
    }
    return 0;
}
