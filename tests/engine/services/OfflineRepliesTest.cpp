// The offline task list and version replies: required members, the "task" split, the kinds of "size",
// "error" missing or not 0, and the partial version triple.
#include <string>
#include <vector>

#include "tests/engine/services/ReplyFixture.h"

using namespace zazengine;

namespace {

// Writes task-list and version replies as JSON text, parses them, and checks both the parser's 0
// or 1 and what it left in the output. item() makes one complete city entry that a test can spoil
// in one place, and reply() wraps entries in the "result" and "content" the task-list parser looks
// for. Damage to a single entry costs only that entry, while damage to the envelope refuses the
// whole reply. The version replies are written out in full, because their "content" is an object
// and not a list.
class OfflineReplies : public ReplyTest {
  protected:
    // Leaves out the member named by drop and pastes extra in just before the closing brace, so
    // extra must start with its own comma. Using both swaps a member for one of another kind:
    // item("size", ",\"size\":[1]") has an array as its only "size". A drop that matches no member
    // leaves the item whole.
    static std::string item(const std::string& drop = "", const std::string& extra = "") {
        std::vector<std::pair<std::string, std::string>> members = {{"name", "\"北京市\""},
                                                                    {"cityid", "\"131\""},
                                                                    {"task", "\"a.dat|b.dat|\""},
                                                                    {"size", "2048"},
                                                                    {"center_x", "\"12958160\""},
                                                                    {"center_y", "\"4825907\""},
                                                                    {"l", "\"11\""},
                                                                    {"ls", "\"11\""},
                                                                    {"le", "\"18\""},
                                                                    {"cityver", "\"20140301\""}};
        std::string s = "{";
        for (auto& [k, v] : members) {
            if (k == drop) continue;
            // Anything past the opening brace means a member was already written. Testing the
            // length and not the loop position keeps the text valid when "name", the first member,
            // is the one dropped.
            if (s.size() > 1) s += ",";
            s += "\"" + k + "\":" + v;
        }
        return s + extra + "}";
    }
    // The items go in verbatim, so a caller puts the commas between several of them and may pass
    // entries that are not objects.
    static std::string reply(const std::string& items, const std::string& result = "{\"error\":0}") {
        return "{\"result\":" + result + ",\"content\":[" + items + "]}";
    }
};

TEST_F(OfflineReplies, TaskListReadsEveryMemberOfAnItem) {
    Json root = parse(reply(item()));
    CVArray<tag_OfflineTask> tasks;
    ASSERT_EQ(CJsonReplyParser::ParseOfflineTasks(root.get(), &tasks), 1);
    ASSERT_EQ(tasks.GetSize(), 1);
    const tag_OfflineTask& t = tasks[0];
    EXPECT_EQ(utf8(t.name), "北京市");
    // The ids, coordinates and levels are text in the reply and integers in the record; "cityver"
    // stays text.
    EXPECT_EQ(t.cityId, 131);
    EXPECT_EQ(t.size, 2048);
    EXPECT_EQ(t.centreX, 12958160);
    EXPECT_EQ(t.centreY, 4825907);
    EXPECT_EQ(t.level, 11);
    EXPECT_EQ(t.firstLevel, 11);
    EXPECT_EQ(t.lastLevel, 18);
    EXPECT_EQ(utf8(t.cityVersion), "20140301");
    // The bar after "b.dat" ends that name and does not begin a third, empty one.
    ASSERT_EQ(t.files.GetSize(), 2);
    EXPECT_EQ(utf8(t.files[0]), "a.dat");
    EXPECT_EQ(utf8(t.files[1]), "b.dat");
}

TEST_F(OfflineReplies, TaskTextAndSizeKinds) {
    // A bar ends a name, and what follows the last bar counts only if it is not empty. So "a.dat"
    // and "a.dat|" style endings both close the last name, "" gives no files, and "|" gives one
    // file with an empty name.
    struct Case {
        const char* task;
        std::vector<std::string> files;
    } splits[] = {
        {"a.dat|b.dat|", {"a.dat", "b.dat"}},
        {"a.dat", {"a.dat"}},
        {"a.dat|b.dat", {"a.dat", "b.dat"}},
        {"", {}},
        {"|", {""}},
    };
    for (const Case& c : splits) {
        Json root = parse(reply("{\"name\":\"x\",\"cityid\":\"1\",\"task\":\"" + std::string(c.task) +
                                "\",\"size\":1,\"center_x\":\"1\",\"center_y\":\"1\",\"l\":\"1\",\"ls\":\"1\","
                                "\"le\":\"1\",\"cityver\":\"1\"}"));
        CVArray<tag_OfflineTask> tasks;
        ASSERT_EQ(CJsonReplyParser::ParseOfflineTasks(root.get(), &tasks), 1) << c.task;
        ASSERT_EQ(tasks.GetSize(), 1) << c.task;
        std::vector<std::string> got;
        for (int i = 0; i < tasks[0].files.GetSize(); ++i) got.push_back(utf8(tasks[0].files[i]));
        EXPECT_EQ(got, c.files) << c.task;
    }
    // "size" has to be present but may be of any kind. Digits in text are converted, numbers
    // beyond the int range stop at its limits, and an array, null, true or text without digits
    // gives 0 while the item stays.
    struct Size {
        const char* json;
        int size;
    } sizes[] = {{"\"1024\"", 1024}, {"[1]", 0},  {"1e308", INT32_MAX}, {"-1e308", INT32_MIN},
                 {"\"x\"", 0},       {"null", 0}, {"true", 0}};
    for (const Size& c : sizes) {
        // The usual "size" is dropped first; with two members of that name the lookup could find
        // the 2048 and the case would test nothing.
        std::string body = item("size", std::string(",\"size\":") + c.json);
        Json root = parse(reply(body));
        CVArray<tag_OfflineTask> tasks;
        ASSERT_EQ(CJsonReplyParser::ParseOfflineTasks(root.get(), &tasks), 1) << c.json;
        ASSERT_EQ(tasks.GetSize(), 1) << c.json << " is kept";
        EXPECT_EQ(tasks[0].size, c.size) << c.json;
    }
}

TEST_F(OfflineReplies, AnItemLackingAMemberIsLeftOut) {
    for (const char* member : {"name", "cityid", "task", "size", "center_x", "center_y", "l", "ls", "le", "cityver"}) {
        // The spoiled item stands between two whole ones, so a count of 2 also proves that the
        // parser carries on after it.
        Json root = parse(reply(item() + "," + item(member) + "," + item()));
        CVArray<tag_OfflineTask> tasks;
        ASSERT_EQ(CJsonReplyParser::ParseOfflineTasks(root.get(), &tasks), 1) << member;
        EXPECT_EQ(tasks.GetSize(), 2) << member;
    }
    // Wrong kinds: a number where text is asked for, an item that is not an object.
    Json root = parse(reply(item("cityid", ",\"cityid\":131") + ",[1],\"x\"," + item()));
    // Four entries went in and only the last is whole. Unlike "size", "cityid" is not converted
    // from another kind: the number 131 costs the item its place.
    CVArray<tag_OfflineTask> tasks;
    ASSERT_EQ(CJsonReplyParser::ParseOfflineTasks(root.get(), &tasks), 1);
    EXPECT_EQ(tasks.GetSize(), 1);
}

TEST_F(OfflineReplies, TaskListRefusals) {
    // "error" may be absent, but when present it must be the number 0; the text "0" is refused.
    // "result" itself must be an object even if it is empty.
    struct Case {
        const char* name;
        std::string json;
        int result;
    } cases[] = {
        {"error missing", reply(item(), "{}"), 1},
        {"error 0", reply(item()), 1},
        {"error 1", reply(item(), "{\"error\":1}"), 0},
        {"error as text", reply(item(), "{\"error\":\"0\"}"), 0},
        {"no result", "{\"content\":[" + item() + "]}", 0},
        {"result not an object", "{\"result\":1,\"content\":[" + item() + "]}", 0},
        {"content not an array", "{\"result\":{},\"content\":{}}", 0},
        {"root an array", "[1]", 0},
    };
    for (const Case& c : cases) {
        Json root = parse(c.json);
        CVArray<tag_OfflineTask> tasks;
        // Three entries are put in beforehand so that a refused reply has something to clear. With
        // an empty list, a parser that returned early without touching it would pass as well.
        tasks.SetSize(3);
        EXPECT_EQ(CJsonReplyParser::ParseOfflineTasks(root.get(), &tasks), c.result) << c.name;
        EXPECT_EQ(tasks.GetSize(), c.result ? 1 : 0) << c.name << ": the list is emptied first";
    }
    std::string many;
    // Each item but the first gets a comma before it. The count below shows that no entry is cut
    // off at this length.
    for (int i = 0; i < 100000; ++i) many += (i ? "," : "") + item();
    Json root = parse(reply(many));
    CVArray<tag_OfflineTask> tasks;
    EXPECT_EQ(CJsonReplyParser::ParseOfflineTasks(root.get(), &tasks), 1);
    EXPECT_EQ(tasks.GetSize(), 100000);
}

TEST_F(OfflineReplies, VersionsInTheirOrderStoppingAtTheFirstMissing) {
    // The three texts are what must be in the record even when the result is 0. Reading goes
    // picture, task, city and stops at the first one missing: "no task" has a city_version of "1"
    // in the reply, yet the city stays empty.
    struct Case {
        const char* name;
        std::string json;
        int result;
        const char *picture, *task, *city;
    } cases[] = {
        {"all three",
         R"({"result":{"error":0},"content":{"version":[{"pic_version":"3","task_version":"2","city_version":"1"}]}})",
         1, "3", "2", "1"},
        {"no city", R"({"result":{},"content":{"version":[{"pic_version":"3","task_version":"2"}]}})", 0, "3", "2", ""},
        {"no task", R"({"result":{},"content":{"version":[{"pic_version":"3","city_version":"1"}]}})", 0, "3", "", ""},
        {"no picture", R"({"result":{},"content":{"version":[{"task_version":"2","city_version":"1"}]}})", 0, "", "",
         ""},
        {"error",
         R"({"result":{"error":5},"content":{"version":[{"pic_version":"3","task_version":"2","city_version":"1"}]}})",
         0, "", "", ""},
        {"empty version list", R"({"result":{},"content":{"version":[]}})", 0, "", "", ""},
        {"version not a list", R"({"result":{},"content":{"version":{}}})", 0, "", "", ""},
        {"numbers", R"({"result":{},"content":{"version":[{"pic_version":3,"task_version":"2","city_version":"1"}]}})",
         0, "", "", ""},
        {"no content", R"({"result":{}})", 0, "", "", ""},
    };
    for (const Case& c : cases) {
        Json root = parse(c.json);
        // A new record for each case, so an empty version means it was not read and a filled one
        // cannot come from the case before.
        tag_OfflineVersions v;
        EXPECT_EQ(CJsonReplyParser::ParseVersions(root.get(), &v), c.result) << c.name;
        EXPECT_EQ(utf8(v.pictureVersion), c.picture) << c.name;
        EXPECT_EQ(utf8(v.taskVersion), c.task) << c.name;
        EXPECT_EQ(utf8(v.cityVersion), c.city) << c.name;
    }
}

}  // namespace
