// Shared by the reply parser tests: loaded code-page tables, replies read from the checked-in answers of the
// fake map service (or from inline UTF-8 JSON) and converted to GBK as the request manager does, and
// conversions of record texts for comparison.
#pragma once

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/base/CVString.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/services/CJsonReplyParser.h"
#include "tests/engine/base/EngineBaseFixture.h"
#include "tests/support/SourceDir.h"

using zazengine::CJsonReplyParser;

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

class ReplyTest : public EngineBase {
  protected:
    /// UTF-8 text as GBK bytes.
    static std::string gbk(const std::string& utf8) {
        char* out = nullptr;
        int n = zazengine::VUtf8ToGbk(utf8.data(), int(utf8.size()), &out);
        std::string s = n > 0 && out ? std::string(out, size_t(n)) : std::string();
        zazengine::VFree(out);
        return s;
    }
    /// A GBK field or an engine string as UTF-8, for readable comparisons.
    static std::string utf8(const char* gbkText) { return utf8(zazengine::CVString(gbkText)); }
    static std::string utf8(const zazengine::CVString& s) {
        int n = zazengine::VWideCharToMultiByte(zazengine::kCodePageUtf8, s.GetData(), s.GetLength(), nullptr);
        std::string out(size_t(n > 0 ? n : 0), '\0');
        if (n > 0) zazengine::VWideCharToMultiByte(zazengine::kCodePageUtf8, s.GetData(), s.GetLength(), out.data());
        while (!out.empty() && out.back() == 0) out.pop_back();
        return out;
    }
    /// Inline UTF-8 JSON, converted and parsed.
    static Json parse(const std::string& utf8Json) {
        std::string bytes = gbk(utf8Json);
        return Json(cJSON_ParseWithLength(bytes.data(), bytes.size()));
    }
    static std::string fixtureText(const std::string& family, const std::string& name) {
        std::ifstream in(td::sourceDir() + "/tests/fixtures/map_replies/" + family + "/" + name + ".json",
                         std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    /// A checked-in answer of the fake map service; fails the test when it is missing or not JSON.
    static Json fixture(const std::string& family, const std::string& name) {
        std::string text = fixtureText(family, name);
        EXPECT_FALSE(text.empty()) << family << "/" << name;
        Json j = parse(text);
        EXPECT_TRUE(j) << family << "/" << name;
        return j;
    }
};
