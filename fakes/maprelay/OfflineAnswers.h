// The offline-map side of the fake map service: the offline host's task list ("/offlinemap/?qt=taskcity":
// without "c" the version triple, with "c" the task list of those city ids at the asked "dpi") and the
// download host's data files under "/update/" ("VerDatset.dat", "OfflineHotcity.dat", "OfflineSearch.dat",
// "CMRequire.dat", "MPZoomCtl.dat"), from a table of demo cities. Versions and file versions can be changed
// while it runs (a newer server), and each reply has hostile variants. Handlers run on the relay's threads;
// the settings are guarded.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "fakes/maprelay/MapRelay.h"

namespace fakes::offline {

struct DemoCity {
    int id;
    std::string name;  // GBK bytes, as the city list files carry them
    std::string nameUtf8;
    int centreX, centreY;             // map units
    std::vector<std::string> blocks;  // block keys of the city's offline package
    int sizeLow, sizeHigh;            // package bytes for low- and high-density screens
    int lastLevel = 18;               // the task list's "le"
};

/// The demo cities; last the city of the demo region, whose offline package the package builder makes
/// (its blocks to level 17).
const std::vector<DemoCity>& DemoCities();

enum class Hostile {
    None,
    Error,          // "error" 1
    MissingMember,  // the member numbered by SetMissing left out of every item (or of the version triple)
    WrongKinds,     // numbers for texts, objects for numbers
    HugeList,       // 100,000 items
    NotUtf8,        // bytes that are not UTF-8
    Truncated,      // the body cut in half
    Stall,          // no answer at all
};

class OfflineAnswers {
  public:
    OfflineAnswers();
    /// Routes the offline and download hosts of the engine's default addresses.
    void Install(MapRelay& relay, const std::string& offlineHost = "offline.maps.relay.test",
                 const std::string& downloadHost = "download.maps.relay.test");

    void SetVersions(const std::string& city, const std::string& picture, const std::string& task);
    /// The version "VerDatset.dat" names for a file (added when new).
    void SetFileVersion(const std::string& file, const std::string& version);
    void SetHostile(Hostile h, int missing = 0);

    /// The bodies as served (no hostility).
    std::string VersionsBody() const;
    std::string TaskListBody(const std::vector<int>& ids, const std::string& dpi) const;
    std::string FileBody(const std::string& name) const;

    /// Task-list members in the order SetMissing numbers them.
    static const std::vector<std::string>& TaskMembers();

  private:
    RelayAnswer answer(const std::string& body, bool utf8Json) const;

    mutable std::mutex lock_;
    std::string city_ = "1", picture_ = "1", task_ = "1";
    std::vector<std::pair<std::string, std::string>> files_;
    Hostile hostile_ = Hostile::None;
    int missing_ = 0;
};

}  // namespace fakes::offline
