// Extraction of offline map packages (zip archives) into a folder. Entry paths are kept and their folders
// created. An entry whose name would leave the target folder, holds a backslash (a separator to some tools)
// or is longer than 256 bytes, that writes more than its declared size, fails its check sum, or whose
// declared size would bring the package past the free disk space less 5 MiB fails the whole package; files
// written before the failure stay. Any engine thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/CVString.h"

namespace zazengine {

/// 1 when every entry was extracted under the folder; 0 on any failure.
int UnzipPackage(const CVString& zipPath, const CVString& folder);
/// Extracts only the entries `keep` accepts (given the name as stored in the zip; the others are not read),
/// writing at most `limit` bytes in all (below 0: no limit but the disk's); an entry whose declared size
/// would pass the limit fails the package before it is opened. 1 when every accepted entry was extracted;
/// 0 on any failure. The names of the entries whose files were written go into `written` when given.
/// `cap`, when given, is the most bytes an accepted entry may hold (below 0: no cap of its own); an entry
/// declaring more fails the package before it is opened, and no entry writes past what it declared.
int UnzipPackageEntries(const CVString& zipPath, const CVString& folder,
                        const std::function<bool(const std::string& name)>& keep, double limit,
                        std::vector<std::string>* written = nullptr,
                        const std::function<double(const std::string& name)>& cap = nullptr);
/// The names of a package's entries as stored, in order; 0 when the package or a name cannot be read.
int VListZipEntries(const CVString& zipPath, std::vector<std::string>& names);
/// 1 when the first entry whose name contains ".cfg" was extracted under the folder; its name as stored in
/// the zip into `entryName` when given.
int UnzipPackageConfig(const CVString& zipPath, const CVString& folder, CVString* entryName = nullptr);

/// Test hook: the free bytes reported for a folder (null restores the file-system query).
using VFreeSpaceProbe = double (*)(const char* folder);
void VSetUnzipFreeSpaceProbe(VFreeSpaceProbe probe);
/// The free bytes of the file system holding folder, as the extraction counts them (the probe's figure
/// when one is set). 0 when they cannot be read.
int VGetUnzipFreeSpace(const CVString& folder, double* bytes);

}  // namespace zazengine
