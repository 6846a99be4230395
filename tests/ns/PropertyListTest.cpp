#include <gtest/gtest.h>

#include "platform/ns/AppHome.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/PropertyList.h"

using namespace ns;

namespace {

using Format = PropertyList::Format;
using Mutability = PropertyList::Mutability;

Ref<Dictionary> sample() {
    auto row = [](const char* name, long code) {
        return Dictionary::withStringPairs({{"name", str(name)}, {"code", num(code)}});
    };
    return Dictionary::withStringPairs({
        {"Province List", arr({row("全国", 0), row("浙江", 33), arr({row("深层", -1)})})},
        {"integer", num(42)},
        {"negative", num(-7)},
        {"big", Number::numberWithLongLong(1LL << 40)},
        {"real", num(0.1)},
        {"whole real", num(3.0)},
        {"yes", num(true)},
        {"no", num(false)},
        {"date", Date::dateWithTimeIntervalSinceReferenceDate(123456789)},
        {"data", Data::withString(std::string("\0\x01\xff", 3))},
        {"empty", Dictionary::dictionary()},
        {"中文键", str("值 with \"quotes\" & <tags>")},
    });
}

const char* name(Format f) { return f == Format::XML ? "XML" : "binary"; }

}  // namespace

TEST(PropertyList, RoundTripsKeepingTypes) {
    for (Format f : {Format::XML, Format::Binary}) {
        Ref<Error> error;
        auto bytes = PropertyList::dataWithPropertyList(sample(), f, &error);
        ASSERT_TRUE(bytes) << name(f) << ": " << (error ? error->localizedDescription() : "");
        auto back = asRef<Dictionary>(PropertyList::read(bytes->view(), &error));
        ASSERT_TRUE(back) << name(f);
        EXPECT_TRUE(back->isEqual(*sample())) << name(f) << "\n" << back->description();

        struct TypeCase {
            const char* key;
            bool isBool, isReal;
        };
        for (auto c : {TypeCase{"integer", false, false}, TypeCase{"whole real", false, true}, TypeCase{"real", false, true},
                       TypeCase{"yes", true, false}, TypeCase{"no", true, false}, TypeCase{"big", false, false}}) {
            auto* n = as<Number>(back->objectForStringKey(c.key));
            ASSERT_TRUE(n) << c.key;
            EXPECT_EQ(n->isBoolean(), c.isBool) << name(f) << " " << c.key;
            EXPECT_EQ(n->isFloatingPoint(), c.isReal) << name(f) << " " << c.key;
        }
        EXPECT_EQ(as<Number>(back->objectForStringKey("negative"))->longLongValue(), -7);
        EXPECT_DOUBLE_EQ(as<Number>(back->objectForStringKey("real"))->doubleValue(), 0.1);
    }
}

TEST(PropertyList, BinaryKeepsFractionalSecondsAndXMLHasNoDocumentType) {
    auto date = Date::dateWithTimeIntervalSinceReferenceDate(-1234.25);
    auto bytes = PropertyList::dataWithPropertyList(arr({date}), Format::Binary);
    auto back = asRef<Array>(PropertyList::read(bytes->view()));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(as<Date>(back->objectAtIndex(0))->timeIntervalSinceReferenceDate(), -1234.25);
    auto xml = PropertyList::dataWithPropertyList(arr({}), Format::XML)->toString();
    EXPECT_EQ(xml.find("DOCTYPE"), std::string::npos) << xml;
    EXPECT_TRUE(xml.starts_with("<?xml")) << xml;
}

TEST(PropertyList, NonPropertyListObjectsAreErrors) {
    struct Case {
        const char* label;
        Id value;
    };
    auto numberKeyed = MutableDictionary::dictionary();
    numberKeyed->setObject(str("v"), num(1));
    auto deep = MutableArray::array();
    Ref<MutableArray> inner = deep;
    for (int i = 0; i < 1000; ++i) {
        auto next = MutableArray::array();
        inner->addObject(next);
        inner = next;
    }
    const Case cases[] = {
        {"null", arr({Null::null()})},
        {"error", Dictionary::withStringPairs({{"e", Error::make("d", 1)}})},
        {"number key", numberKeyed},
        {"nil", nullptr},
        {"too deep", deep},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(PropertyList::isValidPropertyList(c.value)) << c.label;
        for (Format f : {Format::XML, Format::Binary}) {
            Ref<Error> error;
            EXPECT_FALSE(PropertyList::dataWithPropertyList(c.value, f, &error)) << c.label;
            ASSERT_TRUE(error) << c.label;
            EXPECT_EQ(error->code(), kPropertyListWriteInvalidError);
        }
    }
    EXPECT_TRUE(PropertyList::isValidPropertyList(sample()));
}

TEST(PropertyList, ReadingWithMutability) {
    auto bytes = PropertyList::dataWithPropertyList(sample(), Format::Binary);
    struct Case {
        Mutability m;
        bool mutableContainers, mutableLeaves;
    };
    for (auto c : {Case{Mutability::Immutable, false, false}, Case{Mutability::MutableContainers, true, false},
                   Case{Mutability::MutableContainersAndLeaves, true, true}}) {
        auto d = PropertyList::read(bytes->view(), c.m);
        ASSERT_TRUE(d);
        auto list = asRef<Array>(as<Dictionary>(d)->objectForStringKey("Province List"));
        EXPECT_EQ(as<MutableDictionary>(d) != nullptr, c.mutableContainers);
        EXPECT_EQ(as<MutableArray>(list) != nullptr, c.mutableContainers);
        EXPECT_EQ(as<MutableString>(as<Dictionary>(list->objectAtIndex(0))->objectForStringKey("name")) != nullptr, c.mutableLeaves);
        EXPECT_EQ(as<MutableData>(as<Dictionary>(d)->objectForStringKey("data")) != nullptr, c.mutableLeaves);
    }
}

TEST(PropertyList, MalformedInputIsAnError) {
    std::string truncated = PropertyList::dataWithPropertyList(sample(), Format::Binary)->toString();
    truncated.resize(truncated.size() - 10);
    std::string badOffsets = PropertyList::dataWithPropertyList(arr({str("x")}), Format::Binary)->toString();
    badOffsets[badOffsets.size() - 1] = '\x7f';  // offset table past the end
    const std::string cases[] = {
        "", "bplist00",
        "<plist><array><string>x</array></plist>", truncated, badOffsets, std::string(64, '\xff'),
    };
    for (const auto& c : cases) {
        Ref<Error> error;
        EXPECT_FALSE(PropertyList::read(c, &error)) << c.size();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), kPropertyListReadCorruptError);
    }
}

TEST(PropertyList, FileHelpers) {
    const std::string dir = documentsDirectory();
    auto dict = sample();
    EXPECT_TRUE(writeToFile(dict, dir + "/d.plist", true));
    EXPECT_TRUE(writeToFile(arr({str("a"), num(1)}), dir + "/a.plist", false));
    auto d = dictionaryWithContentsOfFile(dir + "/d.plist");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isEqual(*dict));
    EXPECT_TRUE(arrayWithContentsOfFile(dir + "/a.plist"));
    // The other kind, a missing file and a folder that does not exist give nil / false.
    EXPECT_FALSE(arrayWithContentsOfFile(dir + "/d.plist"));
    EXPECT_FALSE(dictionaryWithContentsOfFile(dir + "/a.plist"));
    EXPECT_FALSE(dictionaryWithContentsOfFile(dir + "/missing.plist"));
    EXPECT_FALSE(writeToFile(dict, dir + "/no/such/folder/d.plist", true));
    // An atomic write leaves no temporary file behind.
    EXPECT_EQ(FileManager::defaultManager()->contentsOfDirectoryAtPath(dir)->count(), 2u);

    Ref<Error> error;
    EXPECT_FALSE(PropertyList::readFile(dir + "/missing.plist", &error));
    EXPECT_EQ(error->code(), kFileReadNoSuchFileError);
}
