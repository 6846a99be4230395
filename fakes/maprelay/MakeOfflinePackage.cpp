// Writes the demo city's offline package (or a hostile variant) to a file, for the demo and by hand:
//   make-offline-package OUT.zip [--fault NAME] [--versions DATA MAP CITY] [--end 17|18]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "fakes/maprelay/PackageBuilder.h"

int main(int argc, char** argv) {
    using namespace fakes::offline;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.zip [--fault NAME] [--versions DATA MAP CITY] [--end 17|18]\n", argv[0]);
        return 2;
    }
    PackageCity city = DemoPackageCity();
    PackageFault fault = PackageFault::None;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--fault") && i + 1 < argc) {
            if (!PackageFaultOf(argv[++i], fault)) {
                std::fprintf(stderr, "unknown fault %s\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--versions") && i + 3 < argc) {
            city.dataVersion = argv[++i];
            city.mapVersion = argv[++i];
            city.cityVersion = argv[++i];
        } else if (!std::strcmp(argv[i], "--end") && i + 1 < argc) {
            city.endLevel = std::atoi(argv[++i]) == 18 ? 18 : 17;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    std::string zip = BuildOfflinePackage(city, fault);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(zip.data(), std::streamsize(zip.size()));
    return out ? 0 : 1;
}
