/*
 * Checks that documents survive being read, written and read again, and that the two codecs
 * understand them alike. A shared corpus, made of data files plus a generated list, feeds three of
 * the tests; two of those write the parsed value under several options, parse the output and
 * compare it with the first value. The remaining test crosses the codecs, where exact decimals
 * turn into doubles. One data file holds a number too large for the second decoder, so the tests
 * that run that decoder on the corpus treat it separately.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "json/zjson/ZJsonParser.h"
#include "json/zjson/ZJsonWriter.h"
#include "json/zkjson/JSONDecoder.h"
#include "json/zkjson/ZKSerializer.h"
#include "platform/ns/Foundation.h"
#include "tests/support/SourceDir.h"

using namespace ns;

namespace {

// Tenant-like answers: the files under data/ plus a generated list with Chinese titles, escapes
// and numbers of every kind the server sends.
std::vector<std::pair<std::string, std::string>> corpus() {
    std::vector<std::pair<std::string, std::string>> docs;
    for (auto& e : std::filesystem::directory_iterator(td::sourceDir() + "/tests/json/data")) {
        std::ifstream in(e.path(), std::ios::binary);
        docs.emplace_back(e.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::string list = R"({"result":"success","totalcount":200,"infoList":[)";
    const char* titles[] = {"钢材供应：优质螺纹钢", "求购\t二手\"挖掘机\"", "建材批发\\南京", "苹果 🍎 直销",
                            "纺织/服装"};
    for (int i = 0; i < 200; ++i) {
        if (i) list += ",";
        list += R"({"id":)" + std::to_string(900000 + i) + R"(,"title":")";
        // The loop goes byte by byte, which works for UTF-8 because the bytes of a multi-byte
        // character are all 0x80 or above and cannot be taken for a quote, backslash or tab. A
        // quote or backslash gets a backslash and is then appended itself, while a tab is replaced
        // whole.
        for (char c : std::string(titles[i % 5]) + " 第" + std::to_string(i) + "号") {
            if (c == '"' || c == '\\') list += '\\';
            if (c == '\t') {
                list += "\\t";
                continue;
            }
            list += c;
        }
        list += R"(","price":)" + std::to_string(i) + "." + std::to_string(i % 100) + R"(,"modifytime":)" +
                std::to_string(1418000000 + i) + R"(,"hot":)" + (i % 2 ? "true" : "false") + R"(,"pic":null,"neg":-)" +
                std::to_string(i) + R"(,"uni":"\u4e2d\u6587\ud83d\ude00"})";
    }
    docs.emplace_back("generated list", list + "]}");
    return docs;
}

}  // namespace

TEST(RoundTrip, FirstParserThroughFirstWriter) {
    for (auto& [name, text] : corpus()) {
        ZJsonParser parser;
        Id v = parser.objectWithString(text);
        ASSERT_TRUE(v) << name << ": " << parser.error();
        // The two low bits pick the settings: 0 is plain, 1 sorts keys, 2 uses the readable layout
        // and 3 does both. None may change the value, only its text.
        for (int options = 0; options < 4; ++options) {
            ZJsonWriter writer;
            writer.setSortKeys(options & 1);
            writer.setHumanReadable(options & 2);
            auto out = writer.stringWithObject(v);
            ASSERT_TRUE(out) << name << ": " << writer.error();
            Id back = ZJsonParser().objectWithString(*out);
            EXPECT_TRUE(isEqual(v, back)) << name << " options " << options;
        }
    }
}

TEST(RoundTrip, SecondDecoderThroughSecondEncoder) {
    for (auto& [name, text] : corpus()) {
        JSONDecoder decoder;
        Ref<Error> err;
        Id v = decoder.objectWithUTF8String(text.data(), text.size(), &err);
        if (name == "merchant_detail.json") {
            // Its 23-digit number is out of the second codec's range.
            ASSERT_FALSE(v);
            EXPECT_EQ(err->localizedDescription(),
                      "The value '12345678901234567890123' exceeded the maximum value that could be represented: "
                      "18446744073709551615.");
            continue;
        }
        ASSERT_TRUE(v) << name << ": " << err->localizedDescription();
        for (unsigned options : {0u, 1u, 2u, 3u, 16u}) {
            Id out = ZKSerializer::serializeObject(v, options, 10, {}, nullptr, {}, &err);
            ASSERT_TRUE(out) << name;
            // s refers to text reached through out, so out has to stay alive until the decode
            // below has finished.
            const std::string& s = *asString(out);
            Id back = JSONDecoder().objectWithUTF8String(s.data(), s.size());
            EXPECT_TRUE(isEqual(v, back)) << name << " options " << options;
        }
    }
}

TEST(RoundTrip, FirstParserThroughSecondEncoder) {
    // Exact decimals become doubles in the second encoder; below 19 digits they come back equal
    // as doubles, longer ones only approximately.
    ZJsonParser parser;
    Id v = parser.objectWithString(R"({"a":1.5,"b":-0.25,"c":12345678901234567890123,"d":[7,"中文"]})");
    Id out = ZKSerializer::serializeObject(v, 0, 10, {}, nullptr, {}, nullptr);
    ASSERT_TRUE(out);
    const std::string& s = *asString(out);
    Id back = JSONDecoder().objectWithUTF8String(s.data(), s.size());
    auto* d = as<Dictionary>(back);
    ASSERT_TRUE(d);
    // 1.5 and -0.25 are sums of powers of two, so a double holds them exactly and plain equality
    // is right.
    EXPECT_EQ(as<Number>(d->objectForStringKey("a"))->doubleValue(), 1.5);
    EXPECT_EQ(as<Number>(d->objectForStringKey("b"))->doubleValue(), -0.25);
    // The 23 digits are rounded to the 17 significant ones that identify a double.
    EXPECT_EQ(description(d->objectForStringKey("c")), "1.2345678901234568e+22");
    EXPECT_TRUE(isEqual(d->objectForStringKey("d"), as<Dictionary>(v)->objectForStringKey("d")));
}

TEST(RoundTrip, BothParsersAgreeOnTheCorpus) {
    for (auto& [name, text] : corpus()) {
        if (name == "merchant_detail.json") continue;
        Id a = ZJsonParser().objectWithString(text);
        Id b = JSONDecoder().objectWithUTF8String(text.data(), text.size());
        ASSERT_TRUE(a && b) << name;
        // The first parser keeps fractions as exact decimals, so compare through the first writer's
        // view of the second result: equal numbers by value.
        std::function<bool(const Id&, const Id&)> same = [&](const Id& x, const Id& y) -> bool {
            // A number on one side only gives a null m and so a mismatch. The isBoolean check
            // keeps true from matching 1, whose double value is the same.
            if (auto* n = as<Number>(x)) {
                auto* m = as<Number>(y);
                return m && n->doubleValue() == m->doubleValue() && n->isBoolean() == m->isBoolean();
            }
            if (auto* p = as<Array>(x)) {
                auto* q = as<Array>(y);
                if (!q || p->count() != q->count()) return false;
                for (std::size_t i = 0; i < p->count(); ++i)
                    if (!same(p->objectAtIndex(i), q->objectAtIndex(i))) return false;
                return true;
            }
            if (auto* p = as<Dictionary>(x)) {
                auto* q = as<Dictionary>(y);
                if (!q || p->count() != q->count()) return false;
                bool ok = true;
                // With equal counts, finding each key of p in q with a matching value is enough: q
                // has no room for an extra key. Once ok is false, the short circuit skips further
                // comparisons.
                p->enumerateKeysAndObjects(
                    [&](const Id& k, const Id& v, bool&) { ok = ok && same(v, q->objectForKey(k)); });
                return ok;
            }
            return isEqual(x, y);
        };
        EXPECT_TRUE(same(a, b)) << name;
    }
}
