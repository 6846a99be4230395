// Offline city packages as the map vendor ships them, built from the tile generator: a zip holding
// "VazadMap/Mapdata/<file>.cfg" (the city record, every key of both halves), "<file>.chk" (length and MD5 of
// the first and last 1,024 bytes of each block file) and the block files
// "VazadMap/Mapdata/<bx/10>_<by/10>/<bx>_<by>.map" (and "_18.map") laid out as the device's offline store
// keeps them, each tile exactly the bytes the relay's tile host serves for it with the demo-region switch
// on. The same city always gives the same bytes. Hostile variants on request. Any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fakes::offline {

struct PackageCity {
    int id = 0;
    std::string name;              // GBK bytes
    std::string fileName;          // the ".cfg" / ".chk" name without extension
    int centreX = 0, centreY = 0;  // map units
    std::string dataVersion = "1", mapVersion = "1", cityVersion = "1";
    int endLevel = 17;                        // 17, or 18 for a second file per block
    std::vector<std::pair<int, int>> blocks;  // base-11 blocks (bx, by)
};

/// The city of the demo region: its base-11 blocks to level 17.
PackageCity DemoPackageCity();

enum class PackageFault {
    None,
    UpperCaseDigests,   // the check file's digests in capitals (still valid)
    Truncated,          // the zip cut in half
    BlockLength,        // the first block's "size" one more than its length
    BlockFirstDigest,   // the first block's "smd5" wrong
    BlockLastDigest,    // the first block's "emd5" wrong
    NoCheck,            // no ".chk" entry
    ConfigMissingKey,   // ".cfg" without "lmv"
    ConfigTwoObjects,   // ".cfg" array of two objects
    EntryParent,        // an extra entry "../x.map"
    EntryAbsolute,      // an extra entry at the absolute path given to the builder
    EntryBackslash,     // an extra entry "..\x.map"
    ConfigClimbing,     // the ".cfg" entry named "../../<file>.cfg"
    CheckNameParent,    // the first check entry named "../x.map", its bytes also at "VazadMap/Mapdata/x.map"
    CheckNameNotBlock,  // the first check entry named "readme.map", its bytes also in "VazadMap/Mapdata/0_0/"
    Bomb,               // an extra entry of 1 GiB of zeros declaring 10 bytes
    EntryStoreFile,     // an extra entry "data/<X_Y>/<bx>_<by>.dat": the store file of the city's first block
    EntryRecordFiles,   // extra entries "OfflineUpdate.dat", "VerDatset.dat" and "OfflineVersion.dat"
    EntryUnlisted,      // extra entries under "VazadMap/Mapdata/" that the check list does not name
    ConfigTwice,        // a second ".cfg" entry of the same name, last, whose versions are all "99"
    BlockHuge,          // an extra block "0_0/0_0.map" of 1 GiB of zeros, declared truthfully and in the check list
    BlockOverListed,    // an extra block "0_0/0_0.map" of 1 GiB of zeros, declared truthfully and within the
                        // package's size, that the check list gives 2048 bytes
    Subfolder,          // the ".cfg" and ".chk" entries one folder down ("VazadMap/Mapdata/sub/"), the blocks in place
};

/// One base-11 block file in the store's layout: levels 11-17 (start 11) or level 18 alone, every tile in
/// the store's order, empty tiles as size 0.
std::string BuildBlockFile(int bx, int by, int start, int end);
/// The block files of a city: (name as in the check file, bytes), level 11-17 file first per block.
std::vector<std::pair<std::string, std::string>> BuildBlockFiles(const PackageCity& city);
/// The ".cfg" text of a city.
std::string ConfigText(const PackageCity& city);
/// The package's zip bytes.
std::string BuildOfflinePackage(const PackageCity& city, PackageFault fault = PackageFault::None,
                                const std::string& absoluteName = "/tmp/offline-package-absolute.map");
/// Parses a fault's name ("none", "truncated", "block-length", ...); false for an unknown one.
bool PackageFaultOf(const std::string& name, PackageFault& fault);

}  // namespace fakes::offline
