// Extracts arbitrary bytes as a zip package into a scratch folder (whole package, then the ".cfg" entry),
// then checks that nothing was written beside the folder and removes it. Free space is reported as
// 64 MiB so that lying archives cannot fill the disk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/CVString.h"
#include "engine/platform/VUnzip.h"

using namespace zazengine;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root = fs::temp_directory_path() / ("engine-unzip-fuzz-" + std::to_string(getpid()));
    static const bool once = [] {
        VSetUnzipFreeSpaceProbe([](const char*) { return 64.0 * 1024 * 1024; });
        return true;
    }();
    (void)once;
    fs::remove_all(root);
    fs::create_directories(root / "box" / "out");
    std::string zip = (root / "box" / "in.zip").string();
    FILE* f = std::fopen(zip.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string out = (root / "box" / "out").string();
    UnzipPackage(CVString(zip.c_str()), CVString(out.c_str()));
    UnzipPackageConfig(CVString(zip.c_str()), CVString((out + "/cfg").c_str()));
    // Everything written stays inside "out": beside it is only the archive.
    for (const auto& e : fs::directory_iterator(root / "box"))
        if (e.path().filename() != "out" && e.path().filename() != "in.zip") std::abort();
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename() != "box") std::abort();
    fs::remove_all(root);
    return 0;
}
