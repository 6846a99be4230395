// Extracts arbitrary bytes as a zip package into a scratch folder (whole package, then the ".cfg" entry,
// then the names the package lists as the offline installer picks them: every other one, under a limit in
// all and a cap each), then checks that nothing was written beside the folder, that no picked entry grew
// past its cap, and removes it. Free space is reported as 64 MiB so that lying archives cannot fill the disk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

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
    // The installer's way: the listed names, some of them picked, each capped by a size of its own.
    std::vector<std::string> names;
    VListZipEntries(CVString(zip.c_str()), names);
    std::set<std::string> picked;
    for (size_t i = 0; i < names.size(); i += 2) picked.insert(names[i]);
    auto cap = [](const std::string& name) { return double(name.size() % 7) * 300.0 - 300.0; };
    const std::string entries = out + "/entries";
    std::vector<std::string> written;
    UnzipPackageEntries(
        CVString(zip.c_str()), CVString(entries.c_str()), [&](const std::string& n) { return picked.count(n) != 0; },
        size % 3 == 0 ? -1.0 : double(size % 4096), &written, cap);
    for (const std::string& name : written) {
        if (!picked.count(name)) std::abort();
        std::error_code ec;
        const fs::path file = fs::path(entries) / name;
        if (fs::is_regular_file(file, ec) && cap(name) >= 0 && double(fs::file_size(file, ec)) > cap(name))
            std::abort();
    }
    // Everything written stays inside "out": beside it is only the archive.
    for (const auto& e : fs::directory_iterator(root / "box"))
        if (e.path().filename() != "out" && e.path().filename() != "in.zip") std::abort();
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename() != "box") std::abort();
    fs::remove_all(root);
    return 0;
}
