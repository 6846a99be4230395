// What each call's answer must hold for its screen to show it: the answers the tenant's faults make
// (nulls everywhere, texts and numbers swapped, arrays turned into objects) are no answers, and optional
// fields of another kind read as absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/zjson/ZJsonParsing.h"
#include "platform/ns/Foundation.h"
#include "screens/common/TenantAnswers.h"

namespace {

struct Case {
    const char* path;
    const char* body;
    bool answers;
    std::vector<const char*> absent = {};  // fields read as absent in the answer kept
};

TEST(TenantAnswers, EachCallIsHeldToWhatItsScreenNeeds) {
    const Case cases[] = {
        // Lists: the records under the call's key, each an object; the count is optional.
        {"/app/supplyList.do", R"({"totalcount":2,"supplyList":[{"id":1},{"id":2}]})", true},
        {"/app/supplyList.do", R"({"totalcount":0,"supplyList":[]})", true},
        {"/app/supplyList.do", R"({"totalcount":null,"supplyList":null})", false},
        {"/app/supplyList.do", R"({"totalcount":"2","supplyList":{"0":{"id":"1"}}})", false},
        {"/app/supplyList.do", R"({"totalcount":2})", false},
        {"/app/supplyList.do", R"({"totalcount":2,"supplyList":[{"id":1},7]})", false},
        {"/app/supplyList.do", R"({"totalcount":null,"supplyList":[{"id":1}]})", true, {"totalcount"}},
        {"/app/supplyList.do", R"({"totalcount":"12","supplyList":[]})", true},
        {"/app/supplyList.do", R"({"totalcount":[1],"supplyList":[]})", true, {"totalcount"}},
        {"/app/askbuyList.do", R"({"totalcount":null,"askbuyList":null})", false},
        {"/app/merchantList.do", R"({"totalcount":"1","merchantList":{"0":{}}})", false},
        {"/app/informationList.do", R"({"totalcount":null,"informationList":null})", false},
        {"/app/getMsgList.do", R"({"msglist":null})", false},
        {"/app/getMsgList.do", R"({"msglist":{"0":{"title":7}}})", false},
        {"/app/getMsgList.do", R"({"msglist":[]})", true},
        {"/app/infoTypeList.do", R"({"infotypeList":null})", false},
        {"/app/advList.do", R"({"advList":{"0":null}})", false},
        {"/app/supplyTypeList.do", R"({"supplyTypeList":[]})", true},
        {"/app/askbuyTypeList.do", R"({"infotypeList":null})", false},
        // The merchants tab offers "全部" without its categories: a missing or odd list is no failure.
        {"/app/merchantTypeList.do", R"({"merchantTypeList":null})", true, {"merchantTypeList"}},
        {"/app/merchantTypeList.do", R"({"merchantTypeList":{"0":{}}})", true, {"merchantTypeList"}},
        // Details: the title is a text; an odd time or body reads as absent.
        {"/app/infoDetails.do", R"({"title":"标题","createtime":1400000000,"infomemo":"<p/>","showpic":""})", true},
        {"/app/infoDetails.do", R"({"title":7,"createtime":"1400000000","infomemo":7,"showpic":7})", false},
        {"/app/infoDetails.do", R"({"title":null,"createtime":null,"infomemo":null,"showpic":null})", false},
        {"/app/infoDetails.do", R"({})", false},
        // A time sent as the text of its number is the time (the page reads it as the rows do).
        {"/app/infoDetails.do", R"({"title":"标题","createtime":"1400000000","infomemo":7})", true, {"infomemo"}},
        {"/app/infoDetails.do", R"({"title":"标题","createtime":[1400000000]})", true, {"createtime"}},
        {"/app/supplyDetails.do", R"({"title":"供应","modifytime":"1400000600"})", true},
        {"/app/getMsgDetails.do", R"({"title":7,"createtime":"1","intro":7,"showpic":7})", false},
        {"/app/supplyDetails.do", R"({"title":7,"modifytime":"1400000600","pirce":7,"showpic":{"0":{}}})", false},
        {"/app/supplyDetails.do", R"({"title":"供应","pirce":10,"userid":"2","showpic":{"0":{}}})", true, {"showpic"}},
        {"/app/askbuyDetails.do", R"({"title":null,"pirce":null})", false},
        {"/app/merchantDetails.do", R"({"title":7,"phone":"0571","x":"120.1"})", false},
        {"/app/merchantDetails.do", R"({"title":"商家","phone":13800000001,"x":[1],"logo":7})", true, {"x", "logo"}},
        {"/app/getMoresDetails.do", R"({"showzepinfo":null})", false},
        {"/app/getMoresDetails.do", R"({"showzepinfo":{"intro":"<p/>"}})", true},
        // A path of another tenant base ends the same way.
        {"/tenant/app/supplyList.do", R"({"supplyList":null})", false},
        // Not an object at all.
        {"/app/supplyList.do", R"([{"supplyList":[]}])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        const auto* shape = screens::answerShapeForPath(c.path);
        ASSERT_TRUE(shape);
        const ns::Id parsed = JSONValue(c.body);
        auto answer = screens::checkedAnswer(parsed, shape->fields);
        EXPECT_EQ(bool(answer), c.answers);
        if (!answer) continue;
        for (const char* key : c.absent) EXPECT_FALSE(answer->objectForStringKey(key)) << key;
        // The parsed answer itself is left as it came.
        for (const char* key : c.absent) EXPECT_TRUE(ns::as<ns::Dictionary>(parsed)->objectForStringKey(key)) << key;
    }
}

TEST(TenantAnswers, TheStoreLookupNeedsItsCountAndRecordsThatNameAVersion) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"resultCount":1,"results":[{"version":"1.3","releaseNotes":null,"trackViewUrl":"x"}]})", true},
        {R"({"resultCount":0,"results":[]})", true},  // no record: up to date, as the store says
        {R"({"resultCount":2,"results":[{"version":"1.2"},{"version":"1.3"}]})", true},
        {R"({"resultCount":null,"results":null})", false},
        {R"({"resultCount":"1","results":{"0":{"version":7}}})", false},
        {R"({"resultCount":1,"results":[{"version":1.3}]})", false},
        {R"({"resultCount":1,"results":[{"trackViewUrl":"x"}]})", false},
        {R"({"resultCount":1})", false},
    };
    for (const auto& [body, answers] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(bool(screens::checkedAnswer(JSONValue(body), screens::storeLookupShape().fields)), answers);
    }
}

TEST(TenantAnswers, AnAddressNoScreenReadsAsJSONHasNoDescription) {
    for (const char* path : {"/app/getMores.do", "/app/init.do", "/images/p1.png", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(screens::answerShapeForPath(path));
    }
    // Without a description any object is an answer, and nothing else is.
    EXPECT_TRUE(screens::checkedAnswer(JSONValue(R"({"x":null})"), {}));
    EXPECT_FALSE(screens::checkedAnswer(JSONValue("[]"), {}));
    EXPECT_FALSE(screens::checkedAnswer(nullptr, {}));
}

}  // namespace
