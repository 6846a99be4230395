/*
 * Serves the fake offline-map service from a fixed table of demo cities and a few settings that
 * can change while the relay runs. The handlers set up by Install pick a body builder by request,
 * then pass its text through answer(), which applies the faults that concern a whole reply. Faults
 * inside the JSON, such as a missing member, are applied by the builders themselves. Setters and
 * builders each lock for themselves, so a setting changed during a request may show in only part
 * of its reply. The handlers keep a pointer to this object, which must outlive their use.
 */
#include "fakes/maprelay/OfflineAnswers.h"

#include <cmath>
#include <sstream>

#include "fakes/maprelay/TileGenerator.h"

namespace fakes::offline {

namespace {

// The merchants' city: the base-11 blocks (256 · 128 map units a side) the demo region touches.
DemoCity demoRegionCity() {
    // The centre and the blocks start empty and are worked out below from the demo region; levels
    // end at 17, not at the struct's default of 18.
    DemoCity c{179, "\xBA\xBC\xD6\xDD\xCA\xD0", "杭州市", 0, 0, {}, 103512, 103512, 17};
    constexpr double kBlockSide = 256.0 * 128.0;
    double lonMin, latMin, lonMax, latMax, x0, y0, x1, y1;
    DemoRegion(lonMin, latMin, lonMax, latMax);
    TileMapUnits(lonMin, latMin, x0, y0);
    TileMapUnits(lonMax, latMax, x1, y1);
    c.centreX = int((x0 + x1) / 2);
    c.centreY = int((y0 + y1) / 2);
    // Rounds down before the cast, since a cast alone would put -0.5 in block 0 instead of -1.
    // Both ends are included: a region from 32000 to 40000 touches blocks 0 and 1.
    for (int bx = int(std::floor(x0 / kBlockSide)); bx <= int(std::floor(x1 / kBlockSide)); ++bx)
        for (int by = int(std::floor(y0 / kBlockSide)); by <= int(std::floor(y1 / kBlockSide)); ++by)
            c.blocks.push_back(std::to_string(bx) + "_" + std::to_string(by));
    return c;
}

}  // namespace

const std::vector<DemoCity>& DemoCities() {
    // The order matters: the first city is the one the huge list repeats, the first two form the
    // hot-city file, and the last is the one the package builder takes.
    static const std::vector<DemoCity> cities = {
        {131,
         "\xB1\xB1\xBE\xA9\xCA\xD0",
         "北京市",
         12958160,
         4825907,
         {"3_1", "1581_589", "1581_590"},
         9876543,
         12345678},
        {289, "\xC9\xCF\xBA\xA3\xCA\xD0", "上海市", 13524118, 3642731, {"3_1", "1650_444"}, 8765432, 11234567},
        {257, "\xB9\xE3\xD6\xDD\xCA\xD0", "广州市", 12613170, 2631079, {"3_0", "1539_321"}, 7654321, 10123456},
        demoRegionCity(),
    };
    return cities;
}

// Must keep the order of the member list in TaskListBody, because the missing-member setting is an
// index into it: 4 leaves out "center_x".
const std::vector<std::string>& OfflineAnswers::TaskMembers() {
    static const std::vector<std::string> members = {"name",     "cityid", "task", "size", "center_x",
                                                     "center_y", "l",      "ls",   "le",   "cityver"};
    return members;
}

OfflineAnswers::OfflineAnswers() {
    files_ = {{"OfflineHotcity.dat", "1.0.0"},
              {"OfflineSearch.dat", "1.0.0"},
              {"CMRequire.dat", "1.0.0"},
              {"MPZoomCtl.dat", "1.0.0"}};
}

void OfflineAnswers::SetVersions(const std::string& city, const std::string& picture, const std::string& task) {
    std::lock_guard<std::mutex> g(lock_);
    city_ = city;
    picture_ = picture;
    task_ = task;
}

void OfflineAnswers::SetFileVersion(const std::string& file, const std::string& version) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& f : files_)
        if (f.first == file) {
            f.second = version;
            return;
        }
    files_.emplace_back(file, version);
}

// The task list uses `missing` as it is, so an index outside 0 to 9 drops nothing there.
void OfflineAnswers::SetHostile(Hostile h, int missing) {
    std::lock_guard<std::mutex> g(lock_);
    hostile_ = h;
    missing_ = missing;
}

std::string OfflineAnswers::VersionsBody() const {
    std::lock_guard<std::mutex> g(lock_);
    std::string error = hostile_ == Hostile::Error ? "1" : "0";
    std::vector<std::pair<std::string, std::string>> members = {
        {"pic_version", picture_}, {"task_version", task_}, {"city_version", city_}};
    std::string item;
    for (size_t i = 0; i < members.size(); ++i) {
        // Folds an index meant for the ten task members onto these three: 4 drops member 1,
        // "task_version".
        if (hostile_ == Hostile::MissingMember && int(i) == missing_ % 3) continue;
        // Tests the text so far, not the index, so that dropping the first member leaves no
        // leading comma.
        if (!item.empty()) item += ",";
        item += "\"" + members[i].first +
                "\":" + (hostile_ == Hostile::WrongKinds ? members[i].second : "\"" + members[i].second + "\"");
    }
    return "{\"result\":{\"type\":507,\"error\":" + error + "},\"content\":{\"version\":[{" + item + "}]}}";
}

// Items follow the order of the city table, not of `ids`; unknown ids add nothing and a repeated
// id repeats its item. Any dpi other than "hdpi" gets the low-density size.
std::string OfflineAnswers::TaskListBody(const std::vector<int>& ids, const std::string& dpi) const {
    std::lock_guard<std::mutex> g(lock_);
    std::ostringstream out;
    out << "{\"result\":{\"type\":507,\"error\":" << (hostile_ == Hostile::Error ? 1 : 0) << "},\"content\":[";
    bool first = true;
    auto add = [&](const DemoCity& c) {
        std::string task;
        // The separator also follows the last block: "3_1.dat|1650_444.dat|".
        for (auto& b : c.blocks) task += b + ".dat|";
        const bool wrong = hostile_ == Hostile::WrongKinds;
        // The values are finished JSON text, quotes included, so that the wrong kinds can be
        // swapped in here.
        std::vector<std::pair<std::string, std::string>> members = {
            {"name", "\"" + c.nameUtf8 + "\""},
            {"cityid", wrong ? std::to_string(c.id) : "\"" + std::to_string(c.id) + "\""},
            {"task", wrong ? "[1]" : "\"" + task + "\""},
            {"size", wrong ? "{}" : std::to_string(dpi == "hdpi" ? c.sizeHigh : c.sizeLow)},
            {"center_x", "\"" + std::to_string(c.centreX) + "\""},
            {"center_y", "\"" + std::to_string(c.centreY) + "\""},
            {"l", "\"11\""},
            {"ls", "\"3\""},
            {"le", "\"" + std::to_string(c.lastLevel) + "\""},
            {"cityver", "\"" + city_ + "\""}};
        out << (first ? "" : ",") << "{";
        first = false;
        bool firstMember = true;
        for (size_t i = 0; i < members.size(); ++i) {
            if (hostile_ == Hostile::MissingMember && int(i) == missing_) continue;
            out << (firstMember ? "" : ",") << "\"" << members[i].first << "\":" << members[i].second;
            firstMember = false;
        }
        out << "}";
    };
    const int repeat = hostile_ == Hostile::HugeList ? 100000 : 1;
    // The first round adds every city asked for, later rounds only the table's first. Asking for
    // 131 and 289 gives 100,001 items; without 131 the list keeps its usual length.
    for (int r = 0; r < repeat; ++r)
        for (const DemoCity& c : DemoCities())
            for (int id : ids)
                if (id == c.id && (r == 0 || c.id == DemoCities()[0].id)) add(c);
    out << "]}";
    return out.str();
}

// An empty result means an unknown name, which the download route turns into a 404.
std::string OfflineAnswers::FileBody(const std::string& name) const {
    std::lock_guard<std::mutex> g(lock_);
    if (name == "VerDatset.dat") {
        std::string s = "[\r\n";
        for (size_t i = 0; i < files_.size(); ++i)
            s += "{\"f\":\"" + files_[i].first + "\",\"d\":\"" + files_[i].second + "\"}" +
                 (i + 1 < files_.size() ? ",\r\n" : "\r\n");
        return s + "]";
    }
    if (name == "OfflineHotcity.dat" || name == "OfflineSearch.dat") {
        std::string s = "[";
        size_t n = name == "OfflineHotcity.dat" ? 2 : DemoCities().size();
        for (size_t i = 0; i < n; ++i) {
            const DemoCity& c = DemoCities()[i];
            // The name goes in as raw GBK bytes, unlike in the task list, which carries the UTF-8
            // form.
            s += std::string(i ? "," : "") + "{\"i\":\"" + std::to_string(c.id) + "\",\"n\":\"" + c.name +
                 "\",\"sh\":\"" + std::to_string(c.sizeHigh) + "\",\"sl\":\"" + std::to_string(c.sizeLow) + "\"}";
        }
        return s + "]";
    }
    if (name == "CMRequire.dat" || name == "MPZoomCtl.dat") return "{\"file\":\"" + name + "\"}";
    return std::string();
}

RelayAnswer OfflineAnswers::answer(const std::string& body, bool utf8Json) const {
    Hostile h;
    {
        std::lock_guard<std::mutex> g(lock_);
        h = hostile_;
    }
    RelayAnswer a = RelayAnswer::text(body);
    if (!utf8Json) a.contentType = "application/octet-stream";
    if (h == Hostile::Stall) a.stall = true;
    if (h == Hostile::Truncated) a.body = body.substr(0, body.size() / 2);
    // Replaces the whole body, for data files as well as for JSON replies.
    if (h == Hostile::NotUtf8) a.body = "{\"result\":{\"error\":0},\"content\":[\xFF\xFE\xC0\x80]}";
    return a;
}

void OfflineAnswers::Install(MapRelay& relay, const std::string& offlineHost, const std::string& downloadHost) {
    relay.route(offlineHost, "/offlinemap/*", [this](const RelayRequest& r) {
        auto c = r.params.find("c");
        auto dpi = r.params.find("dpi");
        if (c == r.params.end()) return answer(VersionsBody(), true);
        std::vector<int> ids;
        std::stringstream list(c->second);
        // Text that is not a number becomes 0, which is no demo city's id; an empty "c" gives no
        // ids and so an empty list.
        for (std::string id; std::getline(list, id, ',');) ids.push_back(std::atoi(id.c_str()));
        return answer(TaskListBody(ids, dpi == r.params.end() ? "ldpi" : dpi->second), true);
    });
    relay.route(downloadHost, "/update/*", [this](const RelayRequest& r) {
        // Only the last path segment counts, so folders between "/update/" and the name are
        // ignored.
        std::string name = r.path.substr(r.path.rfind('/') + 1);
        std::string body = FileBody(name);
        if (body.empty()) return RelayAnswer::text("not found", 404);
        return answer(body, false);
    });
}

}  // namespace fakes::offline
