// The two readers of tile bytes nobody vouches for. First byte even: a batch reply fed to the loader's reader
// in pieces of (second byte + 1) bytes; every complete item must lie inside the bytes received, and the
// counts only grow. First byte odd: the next two bytes (little-endian) give the index file's length, and the
// rest after it is the data file of a tile cache; opening, reading every key, writing and closing must not
// make the data file grow past the byte limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/VMem.h"
#include "engine/map/CGridDataFileCache.h"
#include "engine/map/CGridDataLoader.h"
#include "fuzz/FuzzHome.h"
#include "platform/ns/AppHome.h"

using namespace zazengine;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void readBatch(const uint8_t* bytes, size_t length, int piece) {
    GridPackReader reader;
    tagGridPack pack;
    int lastComplete = 0;
    for (size_t have = 0;;) {
        have = have + size_t(piece) < length ? have + size_t(piece) : length;
        int r = reader.Read(bytes, int(have), int(length), pack);
        if (r == 1) {
            check(pack.count >= 0 && pack.count <= CGridDataLoader::kMaxItems);
            check(pack.complete >= lastComplete && pack.complete <= pack.count);
            lastComplete = pack.complete;
            for (int i = 0; i < pack.complete; ++i) {
                if (!pack.data[i]) continue;
                check(pack.data[i] >= bytes && pack.length[i] >= 0);
                check(size_t(pack.data[i] - bytes) + size_t(pack.length[i]) <= have);
            }
        }
        if (r < 0 || have == length) break;
    }
}

void openCache(const uint8_t* bytes, size_t length, size_t indexLength) {
    const std::filesystem::path dir = std::filesystem::path(ns::homeDirectory()) / "grid";
    std::filesystem::create_directories(dir);
    size_t cut = indexLength < length ? indexLength : length;
    std::ofstream(dir / "Fuzz.Index", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes), std::streamsize(cut));
    std::ofstream(dir / "Fuzz.ca", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes + cut), std::streamsize(length - cut));
    const int64_t limit = 16 * CGridDataFileCache::kBlockSize;
    {
        CGridDataFileCache cache;
        check(cache.Open(CVString((dir / "Fuzz.Index").string().c_str()), CVString((dir / "Fuzz.ca").string().c_str()),
                         4, limit) == 1);
        CVArray<CVString> keys;
        cache.GetKeys(keys);
        for (int i = 0; i < keys.GetSize(); ++i) {
            void* data = nullptr;
            int32_t size = 0;
            if (cache.Find(keys[i], data, size)) check(data && size > 0);
            VFree(data);
        }
        std::string payload(3000, 'p');
        cache.Put(CVString("/9_1_1"), payload.data(), int32_t(payload.size()));
        cache.Remove(keys.GetSize() ? keys[0] : CVString("/9_1_1"));
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(dir / "Fuzz.ca", ec);
    // A file that was already larger is left as it was; the cache never makes one grow past the limit.
    check(ec || size <= uint64_t(limit) || size <= length - cut);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    if (data[0] & 1)
        openCache(data + 3, size - 3, size_t(data[1]) | size_t(data[2]) << 8);
    else
        readBatch(data + 3, size - 3, int(data[1]) + 1);
    return 0;
}
