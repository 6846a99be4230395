/*
 * Builds offline map packages as zip archives in memory, whole or with one chosen fault. A city
 * description yields block files of generated tiles; the config text and the check list are then
 * computed from those same bytes, so a change to the block format carries through to sizes and
 * digests. BuildOfflinePackage gathers config, check list and blocks as entries, bends the part
 * its fault names, and has them zipped through a temporary file. Block files are cached for the
 * life of the process, because the config, the check list and the archive each ask for them again.
 */
#include "fakes/maprelay/PackageBuilder.h"

#include <openssl/evp.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "fakes/maprelay/OfflineAnswers.h"
#include "fakes/maprelay/TileGenerator.h"

namespace fakes::offline {

namespace {

// The level at which a block is a single tile. Each level above doubles the side, and the shifts
// below need levels of at least this.
constexpr int kBase = 11;

// Appends the word lowest byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
void putWord(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
// Overwrites four bytes that must already be there; used for offsets known only after later parts
// are appended.
void setWord(std::string& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Gives the 32 lower-case digits for n bytes from `at`. The range is not checked, so callers must
// keep it within `bytes`.
std::string md5Hex(const std::string& bytes, std::size_t at, std::size_t n) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data() + at, n, digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) out += hex[digest[i] >> 4], out += hex[digest[i] & 15];
    return out;
}

std::string blockName(int bx, int by, bool level18) {
    return std::to_string(bx) + "_" + std::to_string(by) + (level18 ? "_18" : "") + ".map";
}

// Folders group blocks by tens through integer division: block 1581_589 lies in
// "158_58/1581_589.map", and its level-18 file beside it as "1581_589_18.map".
std::string blockPath(int bx, int by, bool level18) {
    return "VazadMap/Mapdata/" + std::to_string(bx / 10) + "_" + std::to_string(by / 10) + "/" +
           blockName(bx, by, level18);
}

// One half of the config object, without braces, so that ConfigText can join two; `h` starts each
// key, as in "li" and "si". "b" must stay right after "mv", because the missing-key fault cuts
// from one to the other.
std::string half(const PackageCity& c, char h, uint64_t size) {
    auto key = [h](const char* k) { return std::string("\"") + h + k + "\":"; };
    auto text = [](const std::string& s) { return "\"" + s + "\""; };
    std::string files;
    for (auto& [bx, by] : c.blocks)
        files +=
            std::string(files.empty() ? "" : ",") + "{\"d\":\"" + std::to_string(bx) + "_" + std::to_string(by) + "\"}";
    return key("i") + text(std::to_string(c.id)) + "," + key("n") + text(c.name) + "," + key("r") + "100," + key("u") +
           std::to_string(size) + "," + key("l") + "4," + key("x") + std::to_string(c.centreX) + "," + key("y") +
           std::to_string(c.centreY) + "," + key("dv") + text(c.dataVersion) + "," + key("mv") + text(c.mapVersion) +
           "," + key("b") + text("11") + "," + key("s") + text("11") + "," + key("e") +
           text(std::to_string(c.endLevel)) + "," + key("cv") + text(c.cityVersion) + "," + key("t") + "[" + files +
           "]";
}

// The deflated stream of 1 GiB of zeros, made from one flushed mebibyte repeated (each flush starts afresh,
// so every mebibyte deflates to the same bytes).
std::string zeroBomb() {
    static const std::string stream = [] {
        z_stream z{};
        // Negative window bits give a raw deflate stream without the zlib header and trailer,
        // which is the form a zip entry holds.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        std::string zeros(1 << 20, '\0'), chunk(1 << 16, '\0'), one, end;
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(zeros.size());
        // A call that fills the output may have more to give, so it is repeated until room is left
        // over.
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk.data());
            z.avail_out = uInt(chunk.size());
            deflate(&z, Z_FULL_FLUSH);
            one.append(chunk.data(), chunk.size() - z.avail_out);
        } while (z.avail_out == 0);
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = uInt(chunk.size());
        // With no input left this yields only the closing block, which must come once, after all
        // 1024 copies.
        deflate(&z, Z_FINISH);
        end.assign(chunk.data(), chunk.size() - z.avail_out);
        deflateEnd(&z);
        std::string out;
        out.reserve(one.size() * 1024 + end.size());
        for (int i = 0; i < 1024; ++i) out += one;
        return out + end;
    }();
    return stream;
}

// For a bomb `bytes` is ignored, and `declared` is the unpacked size written to the archive, by
// default far below the real one.
struct Entry {
    std::string name;
    std::string bytes;
    bool bomb = false;  // 1 GiB of zeros, declaring `declared` bytes
    uLong declared = 10;
};

// Must equal the length zeroBomb unpacks to, since it is also the mark by which zipEntries chooses
// the true checksum.
constexpr uLong kGiB = 1UL << 30;

// Joins the checksum of one mebibyte 1024 times instead of reading a gibibyte; 0 is the checksum
// of no data, so it is the right start.
uLong zerosCrc() {
    const std::string mib(1 << 20, '\0');
    const uLong one = crc32(0, reinterpret_cast<const Bytef*>(mib.data()), uInt(mib.size()));
    uLong crc = 0;
    for (int i = 0; i < 1024; ++i) crc = crc32_combine(crc, one, z_off_t(mib.size()));
    return crc;
}

std::string zipEntries(const std::vector<Entry>& entries) {
    char path[] = "/tmp/offline-package-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("offline package: no temporary file");
    ::close(fd);
    // The library opens by path, so the descriptor was closed first; mkstemp served only to claim
    // a unique name.
    zipFile z = zipOpen(path, APPEND_STATUS_CREATE);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        // A fixed date instead of the clock, so that the time of building does not alter the
        // archive.
        info.tmz_date.tm_year = 2020;
        info.tmz_date.tm_mday = 1;
        if (e.bomb) {
            const std::string stream = zeroBomb();
            // The last argument asks for raw mode: the stream is stored as given, already
            // deflated, and the closing call must supply the unpacked size and checksum.
            zipOpenNewFileInZip2(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1);
            zipWriteInFileInZip(z, stream.data(), unsigned(stream.size()));
            // An entry declaring the full gibibyte also gets the true checksum and is consistent
            // in itself; with any other size the checksum is simply 0.
            zipCloseFileInZipRaw(z, e.declared, e.declared == kGiB ? zerosCrc() : 0);
        } else {
            zipOpenNewFileInZip(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
            zipWriteInFileInZip(z, e.bytes.data(), unsigned(e.bytes.size()));
            zipCloseFileInZip(z);
        }
    }
    // Closing writes the central directory, so the file can be read back only after this.
    zipClose(z, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::string out{std::istreambuf_iterator<char>(in), {}};
    ::unlink(path);
    return out;
}

}  // namespace

PackageCity DemoPackageCity() {
    // The relay's offline lists know the same city, so that an installed package gets its updates.
    const DemoCity& demo = DemoCities().back();
    PackageCity c;
    c.id = demo.id;
    c.name = demo.name;
    c.fileName = "hangzhou";
    c.centreX = demo.centreX;
    c.centreY = demo.centreY;
    for (const std::string& block : demo.blocks) {
        int bx = 0, by = 0;
        if (std::sscanf(block.c_str(), "%d_%d", &bx, &by) == 2) c.blocks.emplace_back(bx, by);
    }
    return c;
}

// Lays out a header, an index and then the tiles of levels `start` to `end`, each index entry
// holding a tile's offset and length. Needs 11 <= start <= end. One level has a plain index;
// several have a table in front that locates each level's index.
std::string BuildBlockFile(int bx, int by, int start, int end) {
    static std::mutex lock;
    static std::map<std::tuple<int, int, int, int>, std::string> made;
    {
        // The lock is not held while tiles are generated, so other blocks can be built meanwhile.
        // Two threads may build the same block, and the later one replaces the stored copy.
        std::lock_guard<std::mutex> g(lock);
        auto it = made.find({bx, by, start, end});
        if (it != made.end()) return it->second;
    }
    // Four times as many tiles with each level: 1 at 11, 4 at 12, 4096 at 17, so levels 11 to 17
    // make 5461.
    auto tiles = [](int level) { return uint32_t(1) << (2 * (level - kBase)); };
    uint32_t total = 0;
    for (int l = start; l <= end; ++l) total += tiles(l);
    std::string out;
    putWord(out, 0xFFFFFFFFu);
    putWord(out, start != end ? 1 : 0);
    putWord(out, 10000001);
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, total);
    // Completes a header of 36 bytes: six words and these twelve zeros.
    out.append(12, '\0');
    std::vector<std::size_t> entryAt;  // per level, where its first index entry lies
    if (start == end) {
        putWord(out, tiles(end));
        entryAt.push_back(out.size());
        // Reserves 8 bytes per tile, all filled in by the tile loop. At level 18 the count lies at
        // 36, the entries start at 40 and the tiles at 131112.
        out.append(8 * size_t(tiles(end)), '\xFF');
    } else {
        const int levels = end - start + 1;
        putWord(out, uint32_t(start));
        putWord(out, uint32_t(levels));
        const std::size_t table = out.size();
        // Reserves an offset and a length per level. For levels 11 to 17 the table runs from 44 to
        // 100, level 11's index takes 12 bytes there and level 12's begins at 112.
        out.append(8 * size_t(levels), '\xFF');
        for (int l = start; l <= end; ++l) {
            const std::size_t at = out.size();
            putWord(out, tiles(l));
            entryAt.push_back(out.size());
            out.append(8 * size_t(tiles(l)), '\xFF');
            setWord(out, table + 8 * size_t(l - start), uint32_t(at));
            // The length covers the tile count word as well as the entries.
            setWord(out, table + 8 * size_t(l - start) + 4, 4 + 8 * tiles(l));
        }
    }
    for (int l = start; l <= end; ++l) {
        // Tiles along one side of the block: at level 13 it is 4, so block 5 covers x 20 to 23.
        const int s = 1 << (l - kBase);
        for (int dx = 0; dx < s; ++dx)
            for (int dy = 0; dy < s; ++dy) {
                TileSpec spec;
                spec.kind = TileKind::Map;
                spec.level = l;
                spec.x = bx * s + dx;
                spec.y = by * s + dy;
                spec.demoOnly = true;
                const std::string tile = GenerateTile(spec);
                // Entries run through y first, then x: at level 12, dx 1 and dy 0 is entry 2, 16
                // bytes after the first.
                const std::size_t entry = entryAt[size_t(l - start)] + 8 * (size_t(dx) * size_t(s) + size_t(dy));
                // Must come before the tile is appended, while the file's size is still the tile's
                // offset.
                setWord(out, entry, uint32_t(out.size()));
                setWord(out, entry + 4, uint32_t(tile.size()));
                out += tile;
            }
    }
    std::lock_guard<std::mutex> g(lock);
    made[{bx, by, start, end}] = out;
    return out;
}

// The first item is always the first block's file for levels 11 to 17, which is the one the
// check-list faults alter. Level 18 gets a file of its own, and only when the city goes that far.
std::vector<std::pair<std::string, std::string>> BuildBlockFiles(const PackageCity& city) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [bx, by] : city.blocks) {
        out.emplace_back(blockName(bx, by, false), BuildBlockFile(bx, by, 11, 17));
        if (city.endLevel == 18) out.emplace_back(blockName(bx, by, true), BuildBlockFile(bx, by, 18, 18));
    }
    return out;
}

// The size is the sum of the unpacked block files, the same in both halves.
std::string ConfigText(const PackageCity& city) {
    uint64_t size = 0;
    for (auto& f : BuildBlockFiles(city)) size += f.second.size();
    return "[{" + half(city, 'l', size) + "," + half(city, 's', size) + "}]";
}

// The city needs at least one block, since several faults use the first. `absoluteName` matters
// only for the absolute-entry fault.
std::string BuildOfflinePackage(const PackageCity& city, PackageFault fault, const std::string& absoluteName) {
    using F = PackageFault;
    const std::string base =
        std::string(fault == F::Subfolder ? "VazadMap/Mapdata/sub/" : "VazadMap/Mapdata/") + city.fileName;
    std::vector<Entry> entries;
    std::string cfg = ConfigText(city);
    // Cuts the key, its value and the comma after it, so the rest stays valid JSON; the other half
    // keeps its "smv".
    if (fault == F::ConfigMissingKey) cfg.erase(cfg.find("\"lmv\":"), cfg.find(",\"lb\"") - cfg.find("\"lmv\":") + 1);
    // Turns "[{A}]" into "[{A},{A}]" by dropping the closing bracket of one copy and the opening
    // one of the other.
    if (fault == F::ConfigTwoObjects) cfg = cfg.substr(0, cfg.size() - 1) + "," + cfg.substr(1);
    // Counts the extra gibibyte in the config's size, so that the 2048 bytes given in the check
    // list are what disagrees with the entry.
    if (fault == F::BlockOverListed) {
        uint64_t size = kGiB;
        for (auto& f : BuildBlockFiles(city)) size += f.second.size();
        cfg = "[{" + half(city, 'l', size) + "," + half(city, 's', size) + "}]";
    }
    entries.push_back({fault == F::ConfigClimbing ? "../../" + city.fileName + ".cfg" : base + ".cfg", cfg});

    const auto blocks = BuildBlockFiles(city);
    std::string chk = "[";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string& bytes = blocks[i].second;
        std::string name = blocks[i].first;
        // Digests cover only the first and last 1024 bytes; the index alone makes every block file
        // longer than that.
        std::string smd5 = md5Hex(bytes, 0, 1024), emd5 = md5Hex(bytes, bytes.size() - 1024, 1024);
        std::size_t size = bytes.size();
        if (i == 0) {
            if (fault == F::BlockLength) ++size;
            // Swaps the digit for one that surely differs, so the digest cannot match by chance.
            if (fault == F::BlockFirstDigest) smd5[0] = smd5[0] == '0' ? '1' : '0';
            if (fault == F::BlockLastDigest) emd5[31] = emd5[31] == '0' ? '1' : '0';
            if (fault == F::CheckNameParent) name = "../x.map";
            if (fault == F::CheckNameNotBlock) name = "readme.map";
        }
        if (fault == F::UpperCaseDigests)
            for (std::string* d : {&smd5, &emd5})
                for (char& ch : *d) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        chk += std::string(i ? "," : "") + "{\"size\":" + std::to_string(size) + ",\"name\":\"" + name +
               "\",\"smd5\":\"" + smd5 + "\",\"emd5\":\"" + emd5 + "\"}";
    }
    if (fault == F::BlockHuge) {
        const std::string zeros(1024, '\0');
        // One digest serves for both ends, as all the bytes are zero; size and digests therefore
        // agree with the entry added below.
        chk += ",{\"size\":" + std::to_string(kGiB) + ",\"name\":\"0_0.map\",\"smd5\":\"" + md5Hex(zeros, 0, 1024) +
               "\",\"emd5\":\"" + md5Hex(zeros, 0, 1024) + "\"}";
    }
    if (fault == F::BlockOverListed) {
        const std::string zeros(2048, '\0');
        chk += ",{\"size\":2048,\"name\":\"0_0.map\",\"smd5\":\"" + md5Hex(zeros, 0, 1024) + "\",\"emd5\":\"" +
               md5Hex(zeros, 1024, 1024) + "\"}";
    }
    chk += "]";
    if (fault != F::NoCheck) entries.push_back({base + ".chk", chk});
    for (auto& [bx, by] : city.blocks) {
        entries.push_back({blockPath(bx, by, false), BuildBlockFile(bx, by, 11, 17)});
        // Must follow the same condition as BuildBlockFiles, or the check list and the archive
        // would name different files.
        if (city.endLevel == 18) entries.push_back({blockPath(bx, by, true), BuildBlockFile(bx, by, 18, 18)});
    }
    // What a lenient reader of the check names would verify and move (its first numbers read as 0_0).
    if (fault == F::CheckNameParent) entries.push_back({"VazadMap/Mapdata/x.map", blocks[0].second});
    if (fault == F::CheckNameNotBlock) entries.push_back({"VazadMap/Mapdata/0_0/readme.map", blocks[0].second});
    if (fault == F::EntryParent) entries.push_back({"../x.map", "outside"});
    if (fault == F::EntryAbsolute) entries.push_back({absoluteName, "outside"});
    if (fault == F::EntryBackslash) entries.push_back({"..\\x.map", "outside"});
    // Keeps the default declared size of 10 bytes, while the stream unpacks to a gibibyte.
    if (fault == F::Bomb) entries.push_back({"VazadMap/Mapdata/zeros.map", "", true});
    if (fault == F::BlockHuge || fault == F::BlockOverListed)
        entries.push_back({"VazadMap/Mapdata/0_0/0_0.map", "", true, kGiB});
    if (fault == F::EntryStoreFile) {
        // Block 1581_589 would give "data/158_58/1581_589.dat".
        auto [bx, by] = city.blocks.front();
        entries.push_back({"data/" + std::to_string(bx / 10) + "_" + std::to_string(by / 10) + "/" +
                               std::to_string(bx) + "_" + std::to_string(by) + ".dat",
                           "hostile"});
    }
    if (fault == F::EntryRecordFiles)
        for (const char* name : {"OfflineUpdate.dat", "VerDatset.dat", "OfflineVersion.dat"})
            entries.push_back({name, "hostile"});
    // None of these names is in the check list, though the second is formed like a block file.
    if (fault == F::EntryUnlisted) {
        entries.push_back({"VazadMap/Mapdata/readme.txt", "unlisted"});
        entries.push_back({"VazadMap/Mapdata/0_0/9_9.map", "unlisted"});
        entries.push_back({"VazadMap/Mapdata/zeros.bin", "", true, kGiB});
    }
    // A second entry under the first config's name, differing only in its versions.
    if (fault == F::ConfigTwice) {
        PackageCity later = city;
        later.dataVersion = later.mapVersion = later.cityVersion = "99";
        entries.push_back({base + ".cfg", ConfigText(later)});
    }
    std::string zip = zipEntries(entries);
    // The central directory ends a zip, so cutting the second half removes it.
    if (fault == F::Truncated) zip.resize(zip.size() / 2);
    return zip;
}

// Names must match exactly; for an unknown one `fault` keeps its value and the result is false.
bool PackageFaultOf(const std::string& name, PackageFault& fault) {
    static const std::map<std::string, PackageFault> names = {
        {"none", PackageFault::None},
        {"upper-case-digests", PackageFault::UpperCaseDigests},
        {"truncated", PackageFault::Truncated},
        {"block-length", PackageFault::BlockLength},
        {"block-first-digest", PackageFault::BlockFirstDigest},
        {"block-last-digest", PackageFault::BlockLastDigest},
        {"no-check", PackageFault::NoCheck},
        {"config-missing-key", PackageFault::ConfigMissingKey},
        {"config-two-objects", PackageFault::ConfigTwoObjects},
        {"entry-parent", PackageFault::EntryParent},
        {"entry-absolute", PackageFault::EntryAbsolute},
        {"entry-backslash", PackageFault::EntryBackslash},
        {"config-climbing", PackageFault::ConfigClimbing},
        {"check-name-parent", PackageFault::CheckNameParent},
        {"check-name-not-block", PackageFault::CheckNameNotBlock},
        {"bomb", PackageFault::Bomb},
        {"entry-store-file", PackageFault::EntryStoreFile},
        {"entry-record-files", PackageFault::EntryRecordFiles},
        {"entry-unlisted", PackageFault::EntryUnlisted},
        {"config-twice", PackageFault::ConfigTwice},
        {"block-huge", PackageFault::BlockHuge},
        {"block-over-listed", PackageFault::BlockOverListed},
        {"subfolder", PackageFault::Subfolder},
    };
    auto it = names.find(name);
    if (it == names.end()) return false;
    fault = it->second;
    return true;
}

}  // namespace fakes::offline
