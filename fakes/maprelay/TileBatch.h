// The tile host of the fake relay: answers "?type=..&l=..&c=x_y,x_y.." with one batch reply of generated
// tiles, in the order of "c=": H (offset of the data area), N, N pairs (offset from H or -1, length), then
// the items. Faults on request make every shape of bad reply the engine must survive.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/maprelay/MapRelay.h"

namespace fakes {

struct TileFaults {
    int missingItem = -1;        // this item answered with offset -1
    int emptyItem = -1;          // this item answered with length 0
    bool tooManyItems = false;   // N = 41
    bool headerBeyond = false;   // H past the body
    bool itemPastBody = false;   // the last item's length runs past the body
    std::size_t truncateAt = 0;  // the body cut to this many bytes (0: whole)
    bool progressive = false;    // small chunks after a pause
    enum class Payload { Generated, Gif, Png128, TrafficWithoutAlpha, RandomBytes } payload = Payload::Generated;
};

/// Faults of the offline package batches (client 11, "pro=sdk") only; the map's own tiles stay sound.
struct PackageFaults {
    int missingItem = -1;       // this item answered with offset -1
    bool stall = false;         // nothing answered, the connection held
    std::size_t dropAfter = 0;  // the connection closed after this many body bytes (0: whole)
    int times = -1;             // batches the faults apply to, then sound answers (-1: every one)
};

/// One batch reply's bytes from its items (nullopt-like: an item of -1 offset when `missing[i]`).
std::string BuildTileBatch(const std::vector<std::string>& items, const std::vector<bool>& missing);

/// What the tile host answers; shared with the test or demo that installed it.
class TileService {
  public:
    void setFaults(const TileFaults& faults);
    void setLabels(bool on);
    void setPackageFaults(const PackageFaults& faults);
    /// Offline package batches (client 11) answered so far, and their tiles.
    int packageBatches() const;
    int packageTiles() const;
    /// Tiles away from the demo region answered as empty items (as the offline package builder makes them).
    void setDemoOnly(bool on);
    /// The same for offline package batches (client 11) only; the map's own tiles stay whole.
    void setPackagesDemoOnly(bool on);
    /// Requests answered so far.
    int answered() const;
    RelayAnswer answer(const RelayRequest& request);

  private:
    using Body = std::shared_ptr<const std::string>;
    /// The body of a batch generated earlier for the same target and settings (null: none kept).
    Body generated(const std::string& key);
    void keepGenerated(const std::string& key, Body body);

    mutable std::mutex m_mutex;
    // The engine fetches a batch in ranged blocks, each a request for the whole target: the last few
    // batch bodies are kept so that a block costs a slice of the body, not a new drawing of every tile.
    static constexpr std::size_t kKeptBatches = 8;
    static constexpr std::size_t kKeptBytes = std::size_t(16) << 20;
    std::deque<std::pair<std::string, Body>> m_generated;  // oldest first
    std::size_t m_generatedBytes = 0;
    TileFaults m_faults;
    PackageFaults m_packageFaults;
    int m_packageBatches = 0;
    int m_packageTiles = 0;
    bool m_labels = false;
    bool m_demoOnly = false;
    bool m_packagesDemoOnly = false;
    int m_answered = 0;
};

/// Routes host + path (a prefix) of the relay to a new tile service.
std::shared_ptr<TileService> InstallTileService(MapRelay& relay, const std::string& host, const std::string& path);

}  // namespace fakes
