// The offline record files: every written file byte for byte, reload rules (required members, kinds, the
// decimal rule, the size key by screen density), hostile names and files, and a failed temporary write.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/offline/COLRecordFiles.h"
#include "engine/offline/COLRequestClient.h"
#include "engine/platform/CEnvInfo.h"
#include "tests/engine/services/ReplyFixture.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

// Fixture for the record file tests. Each test gets its own folder, named after the process id and
// the test, so runs side by side do not touch each other's files. Tests prepare content with
// put(), let a keeper load or save through `folder`, and compare the raw result with bytes().
class OfflineFiles : public ReplyTest {
  protected:
    void SetUp() override {
        ReplyTest::SetUp();
        dir = fs::path(::testing::TempDir()) / ("olfiles-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that crashed earlier may have left a folder with the same process id and test
        // name. Its files would make the "missing file" cases load old data.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The same directory as `dir`, with a trailing slash, in the string type the keepers take.
        // Their files are then looked for at dir / name.
        folder = CVString((dir.string() + "/").c_str());
    }
    void TearDown() override {
        fs::remove_all(dir);
        ReplyTest::TearDown();
    }
    // Reads in binary mode so that \r\n and a closing zero byte survive. A missing file gives an
    // empty string, just as an empty file does, so tests that care about the difference ask
    // fs::exists.
    std::string bytes(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole file, writing by string length so that zero bytes inside get through. The
    // stream closes on return, so a Load right after it sees everything.
    void put(const char* name, const std::string& b) const {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out << b;
    }
    // Source literals are UTF-8, while the narrow CVString constructor is fed GBK here. Text that
    // GBK cannot hold has to take the wide route used in HostileNamesComeBackIntact.
    static CVString u(const std::string& utf8Text) { return CVString(gbk(utf8Text).c_str()); }

    // The record behind kSampleText: a changed value here has to change there too. The two halves
    // differ in ratio, size, versions, flag and files, so a writer or reader that mixes them up is
    // caught.
    static COLUpdateRecord sample() {
        COLUpdateRecord r;
        COLUpdateElement& l = r.local;
        l.cityId = 131;
        l.name = u("北京");
        l.ratio = 5000;
        l.status = 2;
        l.centreX = 10;
        l.centreY = -20;
        l.size = 300;
        l.dataVersion = "1";
        l.mapVersion = "2";
        l.level = 11;
        l.firstLevel = 11;
        l.lastLevel = 18;
        l.cityVersion = "3";
        l.files.SetAtGrow(0, CVString("a.dat"));
        l.files.SetAtGrow(1, CVString("b.dat"));
        COLUpdateElement& s = r.server;
        // Copies the city id, name, centre and levels; the lines below override what the server
        // half has of its own.
        s = l;
        s.ratio = 0;
        s.status = 0;
        s.size = 400;
        s.dataVersion = "4";
        s.mapVersion = "5";
        s.cityVersion = "6";
        s.updateFlag = 1;
        // Drops the two copied names first. SetAtGrow(0) alone would replace a.dat and leave b.dat
        // in the server list.
        s.files.SetSize(0);
        s.files.SetAtGrow(0, CVString("c.dat"));
        return r;
    }

    fs::path dir;
    CVString folder;
};

// The expected text of sample(). Keys starting with "l" come from the local half, those with "s"
// from the server half. Kinds matter as well as values: ids, levels and flags are quoted, while
// ratio, size, status and centre are bare numbers, so ratio 5000 gives "lr":5000 but level 11
// gives "lb":"11". "lup" is "0" because sample() leaves the local flag at its default.
const char kSampleText[] =
    "{\"li\":\"131\",\"ln\":\"北京\",\"lr\":5000,\"lu\":300,\"ll\":2,\"lx\":10,\"ly\":-20,\"ldv\":\"1\",\"lmv\":\"2\","
    "\"lb\":\"11\",\"ls\":\"11\",\"le\":\"18\",\"lcv\":\"3\",\"lup\":\"0\",\"lt\":\r\n  [\r\n    {\"d\":\"a.dat\"},\r\n"
    "    {\"d\":\"b.dat\"}\r\n  ],\r\n "
    "\"si\":\"131\",\"sn\":\"北京\",\"sr\":0,\"su\":400,\"sl\":0,\"sx\":10,\"sy\":-20,"
    "\"sdv\":\"4\",\"smv\":\"5\",\"sb\":\"11\",\"ss\":\"11\",\"se\":\"18\",\"scv\":\"6\",\"sup\":\"1\",\"st\":\r\n  "
    "[\r\n"
    "    {\"d\":\"c.dat\"}\r\n  ]\r\n}";

// Saves none, one and two records to pin the frame, the separator and the closing zero byte, then
// reads the last file back with a fresh keeper.
TEST_F(OfflineFiles, UpdateFileFollowsItsTemplate) {
    COLUpdateFile f;
    f.m_strFolder = folder;
    ASSERT_EQ(f.Save(), 1);
    // The length is given because the text ends in a zero byte, which a plain literal would lose:
    // four characters and the zero make 5.
    EXPECT_EQ(bytes("OfflineUpdate.dat"), std::string("[\r\n]\0", 5));
    f.m_records.SetAtGrow(0, sample());
    ASSERT_EQ(f.Save(), 1);
    // The frame is joined to the sample before gbk() runs, and the zero byte is added afterwards
    // as a single raw byte.
    EXPECT_EQ(bytes("OfflineUpdate.dat"), gbk("[\r\n" + std::string(kSampleText) + "\r\n]") + '\0');
    f.m_records.SetAtGrow(1, sample());
    ASSERT_EQ(f.Save(), 1);
    EXPECT_EQ(bytes("OfflineUpdate.dat"),
              gbk("[\r\n" + std::string(kSampleText) + ",\r\n" + kSampleText + "\r\n]") + '\0');

    COLUpdateFile back;
    ASSERT_EQ(back.Load(folder), 1);
    ASSERT_EQ(back.m_records.GetSize(), 2);
    const COLUpdateRecord& r = back.m_records[0];
    EXPECT_EQ(r.local.cityId, 131);
    EXPECT_EQ(utf8(r.local.name), "北京");
    EXPECT_EQ(r.local.ratio, 5000);
    // savedRatio is not a key of its own in the file; after a load it equals the ratio that was
    // read.
    EXPECT_EQ(r.local.savedRatio, 5000);
    EXPECT_EQ(r.local.centreY, -20);
    EXPECT_EQ(r.local.lastLevel, 18);
    EXPECT_EQ(r.server.updateFlag, 1);
    EXPECT_EQ(utf8(r.server.cityVersion), "6");
    ASSERT_EQ(r.server.files.GetSize(), 1);
    // Local file lists are counted, server lists not.
    EXPECT_EQ(back.GetFileRef(CVString("a.dat")), 2);
    // c.dat stands in the server halves of both records and still counts 0, while a.dat, once in
    // each local half, counts 2.
    EXPECT_EQ(back.GetFileRef(CVString("c.dat")), 0);
}

// Sends each name through three places of a record: the local name, a server version and a local
// file entry. Quotes, backslashes, control characters, characters outside GBK and the empty text
// must all survive the escaping and come back unit for unit.
TEST_F(OfflineFiles, HostileNamesComeBackIntact) {
    const char* names[] = {"say \"hi\"", "back\\slash\\", "tab\there\nline\x01", "😀 ǹ ½", "北京\"\\", ""};
    COLUpdateFile f;
    f.m_strFolder = folder;
    for (const char* n : names) {
        COLUpdateRecord r = sample();
        r.local.name = CVString(u"");
        // The first call has no output buffer and only returns the number of UTF-16 units; the
        // second fills the buffer. The extra unit keeps a terminating zero for c_str(), which for
        // the empty name is all there is.
        int units = VMultiByteToWideChar(kCodePageUtf8, n, int(strlen(n)), nullptr);
        std::u16string w(size_t(units) + 1, u'\0');
        VMultiByteToWideChar(kCodePageUtf8, n, int(strlen(n)), w.data());
        r.local.name = w.c_str();
        r.server.dataVersion = r.local.name;
        // Index 2 is the first free place after a.dat and b.dat, so the name is appended and the
        // two ordinary entries stay around it in the written list.
        r.local.files.SetAtGrow(2, r.local.name);
        f.m_records.SetAtGrow(f.m_records.GetSize(), r);
    }
    ASSERT_EQ(f.Save(), 1);
    COLUpdateFile back;
    ASSERT_EQ(back.Load(folder), 1);
    ASSERT_EQ(back.m_records.GetSize(), int(std::size(names)));
    for (int i = 0; i < back.m_records.GetSize(); ++i) {
        EXPECT_EQ(utf8(back.m_records[i].local.name), names[i]);
        EXPECT_EQ(back.m_records[i].local.name.Compare(f.m_records[i].local.name), 0) << names[i];
        EXPECT_EQ(back.m_records[i].server.dataVersion.Compare(f.m_records[i].local.name), 0) << names[i];
        EXPECT_EQ(back.m_records[i].local.files[2].Compare(f.m_records[i].local.name), 0) << names[i];
    }
}

// Starts from a complete record and breaks one thing per case. A bad record is left out on its
// own: the file still counts as loaded.
TEST_F(OfflineFiles, UpdateRecordsThatBreakARuleAreSkipped) {
    // Builds one element without its file lists and flags. The two arguments are spliced in after
    // "lcv" and "scv", so a case leaves a list out by passing an empty string.
    auto rec = [](const std::string& local, const std::string& server) {
        return "{\"li\":\"7\",\"ln\":\"n\",\"lr\":1,\"lu\":2,\"ll\":3,\"lx\":4,\"ly\":5,\"ldv\":\"6\",\"lmv\":\"7\","
               "\"lb\":\"8\","
               "\"ls\":\"9\",\"le\":\"10\",\"lcv\":\"11\"" +
               local +
               ",\"si\":\"7\",\"sn\":\"n\",\"sr\":1,\"su\":2,\"sl\":3,\"sx\":4,\"sy\":5,\"sdv\":\"6\",\"smv\":\"7\","
               "\"sb\":\"8\",\"ss\":\"9\",\"se\":\"10\",\"scv\":\"11\"" +
               server + "}";
    };
    // Swaps the first occurrence of `from`. The text has to be present: with no match, replace
    // would get npos and throw std::out_of_range.
    auto with = [](std::string e, const std::string& from, const std::string& to) {
        return e.replace(e.find(from), from.size(), to);
    };
    const std::string files = ",\"lt\":[{\"d\":\"f\"}]", sfiles = ",\"st\":[{\"d\":\"g\"}]";
    // The file list rule looks at the array's size and not at what is in it: [] drops the record,
    // while [1,"f",[]] keeps it. A missing "lup" is no fault and reads as 0. The flag is compared
    // only for kept records.
    struct Case {
        const char* name;
        std::string element;
        bool kept;
        int updateFlag;
    } cases[] = {
        {"complete", rec(files + ",\"lup\":\"1\"", sfiles), true, 1},
        {"lup missing", rec(files, sfiles), true, 0},
        {"lt empty", rec(",\"lt\":[]", sfiles), false, 0},
        {"st empty", rec(files, ",\"st\":[]"), false, 0},
        {"lt missing", rec("", sfiles), false, 0},
        {"lt not an array", rec(",\"lt\":{\"d\":\"f\"}", sfiles), false, 0},
        {"lt of non-objects", rec(",\"lt\":[1,\"f\",[]]", sfiles), true, 0},
        {"ratio as text", with(rec(files, sfiles), "\"lr\":1", "\"lr\":\"1\""), false, 0},
        {"id as number", with(rec(files, sfiles), "\"si\":\"7\"", "\"si\":7"), false, 0},
        {"not an object", "[1]", false, 0},
    };
    for (const Case& c : cases) {
        put("OfflineUpdate.dat", "[" + c.element + "]");
        COLUpdateFile f;
        // The result is 1 even when the single element is refused, so callers have to look at the
        // record count to see what was kept.
        EXPECT_EQ(f.Load(folder), 1) << c.name;
        ASSERT_EQ(f.m_records.GetSize(), c.kept ? 1 : 0) << c.name;
        if (c.kept) {
            EXPECT_EQ(f.m_records[0].local.updateFlag, c.updateFlag) << c.name;
        }
    }
    // Huge numbers saturate; decimal texts follow their rule.
    std::string huge = rec(files, sfiles);
    // Both replaced texts are six characters long. 1e308 is a valid JSON number far outside the
    // int range, so the conversion has to clamp at both ends.
    huge.replace(huge.find("\"lr\":1"), 6, "\"lr\":1e308");
    huge.replace(huge.find("\"lx\":4"), 6, "\"lx\":-1e308");
    put("OfflineUpdate.dat", "[" + huge + "]");
    COLUpdateFile f;
    ASSERT_EQ(f.Load(folder), 1);
    ASSERT_EQ(f.m_records.GetSize(), 1);
    EXPECT_EQ(f.m_records[0].local.ratio, INT32_MAX);
    EXPECT_EQ(f.m_records[0].local.centreX, INT32_MIN);
    struct Decimal {
        const char* text;
        // The rule shown by the table: an optional minus, then digits up to the first other
        // character. "12x" gives 12, while a plus sign or a leading blank stops the reading at
        // once and gives 0. Bad text never drops the record.
        int value;
    } decimals[] = {{"-12", -12}, {"+3", 0}, {" 4", 0}, {"x", 0}, {"12x", 12}, {"", 0}};
    for (const Decimal& d : decimals) {
        std::string e = rec(files, sfiles);
        e.replace(e.find("\"lb\":\"8\""), 8, std::string("\"lb\":\"") + d.text + "\"");
        put("OfflineUpdate.dat", "[" + e + "]");
        COLUpdateFile g;
        g.Load(folder);
        ASSERT_EQ(g.m_records.GetSize(), 1) << d.text;
        EXPECT_EQ(g.m_records[0].local.level, d.value) << d.text;
        // The helper is asked directly as well, so a difference between it and the loader's own
        // reading shows up.
        EXPECT_EQ(olfiles::DecimalText(CVString(d.text)), d.value) << d.text;
    }
}

// Feeds the same content to two keepers with different record formats. Load has to answer 0 and
// leave an empty list that can still be searched; in the cut-short case the complete first element
// is not kept either.
TEST_F(OfflineFiles, HostileFilesLoadAsEmptyKeepers) {
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"missing", ""},
        {"empty", std::string()},
        {"not JSON", std::string(10 * 1024 * 1024, 'x')},
        {"nested 10,000 deep", std::string(10000, '[') + std::string(10000, ']')},
        {"object instead of list", "{\"i\":\"1\"}"},
        {"cut short", "[{\"i\":\"1\",\"n\":\"a\",\"sl\":\"5\"},{\"i\""},
    };
    for (const Case& c : cases) {
        // Files of the previous case have to go, or the "missing" case would read them.
        fs::remove(dir / "OfflineUpdate.dat");
        fs::remove(dir / "OfflineSearch.dat");
        // Wrapped in std::string because comparing two const char* would compare addresses.
        if (std::string(c.name) != "missing") {
            put("OfflineUpdate.dat", c.content);
            put("OfflineSearch.dat", c.content);
        }
        COLUpdateFile update;
        EXPECT_EQ(update.Load(folder), 0) << c.name;
        EXPECT_EQ(update.m_records.GetSize(), 0) << c.name;
        COLSearchFile search;
        search.SetHighDensity(0);
        EXPECT_EQ(search.Load(folder), 0) << c.name;
        // An empty keyword matches every city, so a count of 0 shows that the list itself is
        // empty.
        EXPECT_EQ(search.Find(CVString("")).GetSize(), 0) << c.name;
    }
}

TEST_F(OfflineFiles, CityListSizeKeyFollowsTheScreen) {
    put("OfflineHotcity.dat",
        gbk(R"([{"i":"1","n":"北京","sl":"100"},{"i":"2","n":"上海","sh":"300","sl":"200"},)"
            R"({"i":"3","sh":"5"},{"i":4,"n":"x","sl":"1","sh":"1"},{"i":"-12","n":"y","sl":"+3","sh":" 4"}])"));
    // The size key for the chosen density is required, with no falling back to the other one. Low
    // density keeps 1, 2 and -12; high density loses 1, which has no "sh". City 3 lacks a name and
    // the fourth entry has a numeric id, so both are missing from either result. "+3" and " 4"
    // read as size 0 by the decimal rule.
    struct Case {
        int high;
        std::vector<std::pair<int, int>> idAndSize;
    } cases[] = {{0, {{1, 100}, {2, 200}, {-12, 0}}}, {1, {{2, 300}, {-12, 0}}}};
    for (const Case& c : cases) {
        COLHotCityFile f;
        f.SetHighDensity(c.high);
        ASSERT_EQ(f.Load(folder), 1);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < f.m_records.GetSize(); ++i) got.emplace_back(f.m_records[i].cityId, f.m_records[i].size);
        EXPECT_EQ(got, c.idAndSize) << "high density " << c.high;
    }
    // The engine's screen decides when nothing is set: 163 dpi is low, 326 high.
    CEnvInfo env;
    man.m_pEnvInfo = &env;
    for (int dpi : {163, 326}) {
        env.m_screenDpi = CVSize(dpi, dpi);
        // SetHighDensity is not called here. The record count tells which key was used: 3 records
        // have "sl", 2 have "sh".
        COLHotCityFile f;
        ASSERT_EQ(f.Load(folder), 1);
        EXPECT_EQ(f.m_records.GetSize(), dpi == 163 ? 3 : 2) << dpi;
    }
    // `env` is a local object, so the pointer must not outlive this test.
    man.m_pEnvInfo = nullptr;
}

TEST_F(OfflineFiles, SearchListIsStoredThroughTheTemporaryFile) {
    COLSearchFile f;
    f.SetHighDensity(0);
    // There is no file yet, so nothing is loaded. The call is still needed: it is the only place
    // where this keeper learns its folder.
    f.Load(folder);
    const std::string first = gbk(R"([{"i":"131","n":"北京市","sl":"10"},{"i":"289","n":"上海市","sl":"20"}])");
    ASSERT_EQ(f.Save(first.data(), int(first.size())), 1);
    EXPECT_EQ(bytes("OfflineSearch.dat"), first);
    EXPECT_FALSE(fs::exists(dir / "UpdateTmp.dat"));
    // Save leaves the list in memory alone and only marks it stale. The next lookup reads the file
    // again and clears the mark.
    EXPECT_EQ(f.m_bReload, 1);
    EXPECT_EQ(f.Contains(289), 1) << "reloaded first";
    EXPECT_EQ(f.m_bReload, 0);
    EXPECT_EQ(f.Find(u("京")).GetSize(), 1);
    EXPECT_EQ(f.Find(CVString("")).GetSize(), 2);
    EXPECT_EQ(f.Contains(7), 0);

    // The temporary file cannot be written: the old file stays.
    fs::create_directories(dir / "UpdateTmp.dat" / "x");
    // A well-formed list, so the 0 below is about the temporary file: its name is taken by a
    // directory with an entry in it, which cannot be opened for writing.
    const std::string second = "[]";
    EXPECT_EQ(f.Save(second.data(), int(second.size())), 0);
    EXPECT_EQ(bytes("OfflineSearch.dat"), first);
}

TEST_F(OfflineFiles, WifiLogAndVersionFiles) {
    COLWifiLogFile w;
    w.m_strFolder = folder;
    ASSERT_EQ(w.Save(), 1);
    EXPECT_EQ(bytes("OfflineWifilog.dat"), std::string("[\r\n]\0", 5));
    // New ids answer 1 and 2; an id already in the log answers 0 and is not written twice.
    EXPECT_EQ(w.Add(131), 1);
    EXPECT_EQ(w.Add(289), 2);
    EXPECT_EQ(w.Add(131), 0);
    ASSERT_EQ(w.Save(), 1);
    EXPECT_EQ(bytes("OfflineWifilog.dat"), std::string("[\r\n{\"i\":131},\r\n{\"i\":289}\r\n]") + '\0');

    COLVersionFile v;
    v.m_strFolder = folder;
    v.m_record.data = "20";
    v.m_record.map = "30";
    v.m_record.cityList = "10";
    ASSERT_EQ(v.Save(), 1);
    // The 28 characters of the object and the closing zero byte make 29.
    EXPECT_EQ(bytes("OfflineVersion.dat"), std::string("{\"d\":\"20\",\"m\":\"30\",\"c\":\"10\"}\0", 29));
    COLVersionFile back;
    ASSERT_EQ(back.Load(folder), 1);
    EXPECT_TRUE(back.m_record == v.m_record);
    // "d" is missing and "c" is a number. Both read as empty, the file still loads, and the "20"
    // and "10" of the previous load must not linger in the record.
    put("OfflineVersion.dat", "{\"m\":\"3\",\"c\":5}");
    ASSERT_EQ(back.Load(folder), 1);
    EXPECT_EQ(utf8(back.m_record.map), "3");
    EXPECT_TRUE(back.m_record.data.IsEmpty());
    EXPECT_TRUE(back.m_record.cityList.IsEmpty());
}

// Cities 1 to 5 get the statuses 2, 4, 1, 3 and 2. City 3, the one with status 1, comes first and
// is turned into status 2; cities 1 and 5 follow in list order, and statuses 3 and 4 stay out.
TEST_F(OfflineFiles, QueueTakesAnInterruptedDownloadFirst) {
    COLUpdateFile f;
    f.m_strFolder = folder;
    int statuses[] = {2, 4, 1, 3, 2};
    for (int i = 0; i < 5; ++i) {
        COLUpdateRecord r = sample();
        r.local.cityId = i + 1;
        r.local.status = statuses[i];
        f.m_records.SetAtGrow(i, r);
    }
    CVArray<COLUpdateRecord> queue;
    f.CollectQueue(queue);
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < queue.GetSize(); ++i) got.emplace_back(queue[i].local.cityId, queue[i].local.status);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{3, 2}, {1, 2}, {5, 2}}));
    // The change of status also reaches the keeper's own record, not just the copy in the queue.
    EXPECT_EQ(f.m_records[2].local.status, 2);
    f.AddFileRef(CVString("x"));
    f.ReleaseFileRef(CVString("x"));
    // One release more than there were references: the count stays at 0 and does not turn
    // negative.
    f.ReleaseFileRef(CVString("x"));
    f.ReleaseFileRef(CVString("y"));
    EXPECT_EQ(f.GetFileRef(CVString("x")), 0);
    EXPECT_EQ(f.m_refs.GetCount(), 1) << "an entry at 0 stays; an absent one is not made";
}

TEST_F(OfflineFiles, DatasetVersionsFileAndServerList) {
    COLDatasetVersions v;
    // Without a file the answer is 0, yet the keeper is usable: it holds two default entries.
    EXPECT_EQ(v.Load(folder), 0);
    ASSERT_EQ(v.m_local.GetSize(), 2);
    EXPECT_FALSE(fs::exists(dir / "VerDatset.dat")) << "the defaults are not written";
    // Six entries, four of them kept. The one without "f" and the one without a version are
    // dropped. Saving writes the chosen version under "d", so "a":"2" comes back as "d":"2".
    put("VerDatset.dat", R"([{"f":"OfflineSearch.dat","d":"1.0.0"},{"f":"OfflineHotcity.dat","a":"2","d":"1"},)"
                         R"({"f":"CMRequire.dat","d":"1"},{"f":"X.dat","d":"1"},{"d":"1"},{"f":"MPZoomCtl.dat"}])");
    ASSERT_EQ(v.Load(folder), 1);
    ASSERT_EQ(v.m_local.GetSize(), 4);
    EXPECT_EQ(utf8(v.m_local[1].version), "2") << "\"a\" over \"d\"";
    ASSERT_EQ(v.Save(), 1);
    EXPECT_EQ(
        bytes("VerDatset.dat"),
        std::string(
            "[\r\n{\"f\":\"OfflineSearch.dat\",\"d\":\"1.0.0\"},\r\n{\"f\":\"OfflineHotcity.dat\",\"d\":\"2\"},\r\n"
            "{\"f\":\"CMRequire.dat\",\"d\":\"1\"},\r\n{\"f\":\"X.dat\",\"d\":\"1\"}\r\n]") +
            '\0');
}

}  // namespace

// A city list reply that is not a list (cut short, an error object, an empty body) would replace a good
// list with one that loads empty, and its new version would be recorded so it is never fetched again.
// Both keepers refuse it and keep what they hold.
TEST_F(OfflineFiles, ACityListThatIsNotAListIsRefused) {
    const std::string good = gbk(R"([{"i":"131","n":"北京市","sl":"10","sh":"10"}])");
    // In turn: a list cut in half, an object, text that is not JSON, a bare JSON string and a
    // single zero byte.
    const std::string bad[] = {good.substr(0, good.size() / 2), R"({"error":1})", "<html>busy</html>", "\"x\"",
                               std::string(1, '\0')};
    COLSearchFile search;
    COLHotCityFile hot;
    // Both keepers go through their common base, so the refusal is tested in the same way for
    // each.
    for (COLCityListFile* f : {static_cast<COLCityListFile*>(&search), static_cast<COLCityListFile*>(&hot)}) {
        f->SetHighDensity(0);
        f->Load(folder);
        ASSERT_EQ(f->Save(good.data(), int(good.size())), 1);
        for (const std::string& b : bad) {
            // The good save has set the mark. Clearing it shows that a refused save does not ask
            // for a reload.
            f->m_bReload = 0;
            EXPECT_EQ(f->Save(b.data(), int(b.size())), 0) << b;
            EXPECT_EQ(f->m_bReload, 0) << b;
        }
    }
    EXPECT_EQ(bytes("OfflineSearch.dat"), good);
    EXPECT_EQ(bytes("OfflineHotcity.dat"), good);
    EXPECT_FALSE(fs::exists(dir / "UpdateTmp.dat"));
    // Forces a reading from disk, so the city is found in the file that survived the refusals and
    // not just in memory.
    search.m_bReload = 1;
    EXPECT_EQ(search.Contains(131), 1);
}
