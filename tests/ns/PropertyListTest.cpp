/*
 * Checks that object trees written as XML or binary property lists read back with the same values
 * and types, and that unusable trees or bytes are refused. sample() supplies a tree of mixed
 * values that several tests share. For the reader's limits, binary(), binaryWide() and nested()
 * put together raw input by hand, including cycles and extreme depths. A refusal means a null
 * result, and the tests that look further also expect an Error with a fitting code.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/ns/AppHome.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/PropertyList.h"

using namespace ns;

namespace {

using Format = PropertyList::Format;
using Mutability = PropertyList::Mutability;

// Builds a new tree on each call, so comparing a tree read back with sample() compares contents
// and not identity.
Ref<Dictionary> sample() {
    auto row = [](const char* name, long code) {
        return Dictionary::withStringPairs({{"name", str(name)}, {"code", num(code)}});
    };
    // The values sit at the edges of what both formats keep. The integers reach both ends of the
    // signed 64-bit range, and the unsigned one is the largest that still fits. The date has whole
    // seconds, since XML dates carry no fraction. The data begins with a NUL, so its length is
    // given.
    return Dictionary::withStringPairs({
        {"Province List", arr({row("全国", 0), row("浙江", 33), arr({row("深层", -1)})})},
        {"integer", num(42)},
        {"negative", num(-7)},
        {"big", Number::numberWithLongLong(1LL << 40)},
        {"max", Number::numberWithLongLong(std::numeric_limits<long long>::max())},
        {"min", Number::numberWithLongLong(std::numeric_limits<long long>::min())},
        {"unsigned", Number::numberWithUnsignedLongLong(std::numeric_limits<long long>::max())},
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
        // Equality need not show whether 3.0 came back as a real or yes as a boolean, so the kinds
        // are checked separately below.
        EXPECT_TRUE(back->isEqual(*sample())) << name(f) << "\n" << back->description();

        struct TypeCase {
            const char* key;
            bool isBool, isReal;
        };
        for (auto c :
             {TypeCase{"integer", false, false}, TypeCase{"whole real", false, true}, TypeCase{"real", false, true},
              TypeCase{"yes", true, false}, TypeCase{"no", true, false}, TypeCase{"big", false, false}}) {
            // The cast gives null for another kind of object, so the check below comes before n is
            // used.
            auto* n = as<Number>(back->objectForStringKey(c.key));
            ASSERT_TRUE(n) << c.key;
            EXPECT_EQ(n->isBoolean(), c.isBool) << name(f) << " " << c.key;
            EXPECT_EQ(n->isFloatingPoint(), c.isReal) << name(f) << " " << c.key;
        }
        EXPECT_EQ(as<Number>(back->objectForStringKey("negative"))->longLongValue(), -7);
        EXPECT_DOUBLE_EQ(as<Number>(back->objectForStringKey("real"))->doubleValue(), 0.1);
    }
}

TEST(PropertyList, BinaryLayoutsOfEverySizeRoundTrip) {
    // Shared values are written once and referenced many times; past 65,536 objects references
    // and offsets take three bytes.
    struct Case {
        const char* label;
        int count;
        bool distinct;
    };
    // 255 distinct strings and their array make 256 objects, so the highest index is 255, the last
    // that fits one byte. 70,000 strings go past what two bytes can number. The 2,000 equal
    // strings test many references to the same value.
    for (auto c : {Case{"one shared string", 2000, false}, Case{"256 objects", 255, true},
                   Case{"70,000 objects", 70000, true}}) {
        auto a = MutableArray::array();
        for (int i = 0; i < c.count; ++i) a->addObject(str(c.distinct ? "s" + std::to_string(i) : "same"));
        auto bytes = PropertyList::dataWithPropertyList(a, Format::Binary);
        ASSERT_TRUE(bytes) << c.label;
        auto back = PropertyList::read(bytes->view());
        ASSERT_TRUE(back) << c.label;
        EXPECT_TRUE(back->isEqual(*a)) << c.label;
    }
}

TEST(PropertyList, BinaryKeepsFractionalSecondsAndXMLHasNoDocumentType) {
    // A quarter second has an exact binary form, so no rounding can blur the comparison, and the
    // negative value lies before the reference date.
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
    // The second argument is the key, so this dictionary has a number where property lists need a
    // string.
    auto numberKeyed = MutableDictionary::dictionary();
    numberKeyed->setObject(str("v"), num(1));
    auto deep = MutableArray::array();
    Ref<MutableArray> inner = deep;
    // inner always points at the innermost array, so each step goes one level deeper, ending with
    // 1,001 nested arrays that deep keeps alive.
    for (int i = 0; i < 1000; ++i) {
        auto next = MutableArray::array();
        inner->addObject(next);
        inner = next;
    }
    // Each tree fails for one reason of its own. ~0ULL is the largest unsigned 64-bit value, twice
    // the signed range.
    const Case cases[] = {
        {"null", arr({Null::null()})},
        {"error", Dictionary::withStringPairs({{"e", Error::make("d", 1)}})},
        {"number key", numberKeyed},
        {"nil", nullptr},
        {"too deep", deep},
        {"unsigned above the signed range", arr({Number::numberWithUnsignedLongLong(~0ULL)})},
        {"date out of range", arr({Date::distantFuture()})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(PropertyList::isValidPropertyList(c.value)) << c.label;
        for (Format f : {Format::XML, Format::Binary}) {
            // Declared anew for each format, so an error left by the first cannot satisfy the
            // check for the second.
            Ref<Error> error;
            EXPECT_FALSE(PropertyList::dataWithPropertyList(c.value, f, &error)) << c.label;
            ASSERT_TRUE(error) << c.label;
            EXPECT_EQ(error->code(), kPropertyListWriteInvalidError);
        }
    }
    // Shows that the check does not simply refuse everything.
    EXPECT_TRUE(PropertyList::isValidPropertyList(sample()));
}

// Texts the writer cannot keep are refused, never cut short or written as a file no reader takes:
// a NUL in either format, other control characters in XML; tab, line feed and carriage return pass.
TEST(PropertyList, TextsTheFormatCannotKeepAreRefused) {
    struct Case {
        const char* label;
        Id value;
        bool xml;
        bool binary;
    };
    // The length is given because a string built from the bare literal would end at the NUL.
    const std::string nul("a\0b", 3);
    // The two flags say which format can hold the text. The control characters in the middle rows
    // pass in binary only, as XML 1.0 has no way to write them.
    const Case cases[] = {
        {"NUL in a string", arr({str(nul)}), false, false},
        {"NUL in a key", Dictionary::withStringPairs({{nul, str("v")}}), false, false},
        {"control character in a string", arr({str("a\x01b")}), false, true},
        {"escape in a key", Dictionary::withStringPairs({{"k\x1b", str("v")}}), false, true},
        {"tab, line feed and carriage return", arr({str("a\tb\nc\rd")}), true, true},
        {"non-ASCII", arr({str("\u4e2d\u6587")}), true, true},
    };
    for (const auto& c : cases) {
        for (auto [format, storable] : {std::pair{Format::XML, c.xml}, std::pair{Format::Binary, c.binary}}) {
            // canStore has to give the same verdict as the writer below, so callers can ask before
            // writing.
            EXPECT_EQ(PropertyList::canStore(c.value, format), storable) << c.label;
            Ref<Error> error;
            auto data = PropertyList::dataWithPropertyList(c.value, format, &error);
            if (!storable) {
                EXPECT_FALSE(data) << c.label;
                ASSERT_TRUE(error) << c.label;
                EXPECT_EQ(error->code(), kPropertyListWriteInvalidError);
                continue;
            }
            ASSERT_TRUE(data) << c.label;
            auto back = PropertyList::read(data->view(), Mutability::Immutable, &error);
            // Storable text must come back unchanged. The carriage return is the delicate one: XML
            // readers turn a raw one into a line feed, so it survives only if written in another
            // form.
            EXPECT_TRUE(back && back->isEqual(*c.value)) << c.label;
        }
    }
}

TEST(PropertyList, ReadingWithMutability) {
    auto bytes = PropertyList::dataWithPropertyList(sample(), Format::Binary);
    struct Case {
        Mutability m;
        bool mutableContainers, mutableLeaves;
    };
    // The levels build on each other: nothing mutable, then arrays and dictionaries, then strings
    // and data as well.
    for (auto c : {Case{Mutability::Immutable, false, false}, Case{Mutability::MutableContainers, true, false},
                   Case{Mutability::MutableContainersAndLeaves, true, true}}) {
        auto d = PropertyList::read(bytes->view(), c.m);
        ASSERT_TRUE(d);
        auto list = asRef<Array>(as<Dictionary>(d)->objectForStringKey("Province List"));
        EXPECT_EQ(as<MutableDictionary>(d) != nullptr, c.mutableContainers);
        // The inner array is checked as well as the top dictionary, so mutability has to reach
        // down the tree. The casts give null unless the object is of the mutable kind.
        EXPECT_EQ(as<MutableArray>(list) != nullptr, c.mutableContainers);
        EXPECT_EQ(as<MutableString>(as<Dictionary>(list->objectAtIndex(0))->objectForStringKey("name")) != nullptr,
                  c.mutableLeaves);
        EXPECT_EQ(as<MutableData>(as<Dictionary>(d)->objectForStringKey("data")) != nullptr, c.mutableLeaves);
    }
}

namespace {

// A binary property list from raw objects: each object's bytes, one-byte offsets and references.
std::string binary(const std::vector<std::string>& objects, uint8_t top = 0) {
    std::string b = "bplist00";
    std::string offsets;
    for (const auto& o : objects) {
        // Taken before the object is appended, so it is the object's start. Two objects of two
        // bytes each get offsets 8 and 10, and the table starts at 12.
        offsets += static_cast<char>(b.size());
        b += o;
    }
    const std::size_t table = b.size();
    b += offsets;
    // The trailer is 32 bytes: the offset and reference sizes at 6 and 7, then three big-endian
    // 64-bit numbers for the object count, the root and the table's start. Only their lowest
    // bytes, 15, 23 and 31, are set.
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(top);
    trailer[31] = static_cast<char>(table);
    return b + trailer;
}

// The same with four-byte offsets and two-byte references, for larger graphs.
std::string binaryWide(const std::vector<std::pair<std::string, std::vector<uint16_t>>>& objects) {
    // Writes v with its highest byte first, as the format wants: 200 in two bytes becomes 00 C8.
    auto putBE = [](std::string& out, uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string b = "bplist00";
    std::string offsets;
    for (const auto& [head, refs] : objects) {
        putBE(offsets, b.size(), 4);
        b += head;
        for (uint16_t r : refs) putBE(b, r, 2);
    }
    const std::size_t table = b.size();
    b += offsets;
    // Six unused bytes, the sizes 4 and 2, and three eight-byte numbers make up the same 32-byte
    // trailer. The root is always object 0.
    std::string trailer(6, '\0');
    trailer += '\x04';
    trailer += '\x02';
    putBE(trailer, objects.size(), 8);
    putBE(trailer, 0, 8);
    putBE(trailer, table, 8);
    return b + trailer;
}

// Repeats open and then close depth times inside a plist element, with nothing between them at the
// innermost level.
std::string nested(const char* open, const char* close, int depth) {
    std::string x = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) x += open;
    for (int i = 0; i < depth; ++i) x += close;
    return x + "</plist>";
}

}  // namespace

TEST(PropertyList, HostileLayoutsNeverReachTheParser) {
    // Doubling: each array holds the next one twice, so the expanded tree has 2^40 leaves.
    std::vector<std::string> doubling;
    // Object i is a two-item array naming object i + 1 twice, and object 40 is an integer. Just 41
    // small objects describe the huge tree.
    for (int i = 0; i < 40; ++i)
        doubling.push_back(std::string("\xA2") + static_cast<char>(i + 1) + static_cast<char>(i + 1));
    doubling.push_back("\x10\x01");
    // 200 chains of 250 one-item arrays, each chain ending in the previous one's head: every path
    // found first is at most 251 deep, but the expanded tree is 50,000 deep.
    std::vector<std::pair<std::string, std::vector<uint16_t>>> deepShared{{"\xAF\x11\x00\xC8", {}}};
    // Object 0 is the root array, the chains take 1 to 50,000 and the leaf is 50,001, which still
    // fits the two-byte references. Larger chains could overflow uint16_t.
    constexpr uint16_t kChains = 200, kLength = 250, kLeaf = 1 + kChains * kLength;
    for (uint16_t c = 0; c < kChains; ++c) {
        // Chains lie one after another, so the heads are 1, 251, 501 and so on. The root refers to
        // each head directly, which is what makes the first path found short.
        const uint16_t head = 1 + c * kLength;
        deepShared[0].second.push_back(head);
        for (uint16_t i = 0; i < kLength; ++i) {
            // Inside a chain the next object follows directly. The last one points back to the
            // previous chain's head, and chain 0 ends in the leaf. Chain 1 covers 251 to 500, and
            // object 500 points to 1.
            const uint16_t next = i + 1 < kLength ? head + i + 1 : (c == 0 ? kLeaf : head - kLength);
            deepShared.push_back({"\xA1", {next}});
        }
    }
    // Has to be pushed last, since kLeaf is its position in the list.
    deepShared.push_back({"\x10\x01", {}});
    struct Case {
        const char* label;
        std::string bytes;
        bool ok;
    };
    // In the binary rows A1 opens an array of one reference, 51 a string of one character and D1 a
    // dictionary with a key reference and a value reference. Lengths are given where a zero byte
    // would otherwise end the literal. The string with a NUL is split after "\x53" because the hex
    // escape would otherwise swallow the "a".
    const Case cases[] = {
        {"valid array", binary({std::string("\xA1\x01", 2), "\x51x"}), true},
        {"array holding itself", binary({std::string("\xA1\x00", 2)}), false},
        {"two arrays holding each other", binary({std::string("\xA1\x01", 2), std::string("\xA1\x00", 2)}), false},
        {"reference past the table", binary({std::string("\xA1\x05", 2)}), false},
        {"doubling", binary(doubling), false},
        {"deep through shared objects", binaryWide(deepShared), false},
        {"NUL in a string",
         binary({std::string("\x53"
                             "a\0b",
                             5)}),
         false},
        {"string longer than the file", binary({"\x5Fx"}), false},
        {"number as dictionary key", binary({std::string("\xD1\x01\x02", 3), "\x10\x01", "\x51v"}), false},
        {"nested 200 deep", nested("<array>", "</array>", 200), true},
        {"nested 100000 deep", nested("<array>", "</array>", 100000), false},
        {"dict nested 100000 deep", nested("<dict><key>k</key>", "</dict>", 100000), false},
        {"NUL in XML text", std::string("<plist><string>a\0b</string></plist>", 36), false},
        {"NUL as a character reference", "<plist><string>a&#0;b</string></plist>", false},
        {"hex NUL reference", "<plist><string>a&#x00;b</string></plist>", false},
    };
    for (const auto& c : cases) {
        Ref<Error> error;
        // The accepted rows matter as much as the refused ones: a reader that turned down all
        // nesting would fail on the one 200 deep.
        EXPECT_EQ(PropertyList::read(c.bytes, &error) != nullptr, c.ok) << c.label;
    }
}

TEST(PropertyList, MalformedInputIsAnError) {
    std::string truncated = PropertyList::dataWithPropertyList(sample(), Format::Binary)->toString();
    // Cuts into the 32-byte trailer, so the last 32 bytes no longer line up with its fields.
    truncated.resize(truncated.size() - 10);
    std::string badOffsets = PropertyList::dataWithPropertyList(arr({str("x")}), Format::Binary)->toString();
    // The last byte is the lowest of the table's start. 7F puts the table at 127 or beyond, past
    // the end of so short a file.
    badOffsets[badOffsets.size() - 1] = '\x7f';  // offset table past the end
    const std::string cases[] = {
        "", "bplist00", "<plist><array><string>x</array></plist>", truncated, badOffsets, std::string(64, '\xff'),
    };
    for (const auto& c : cases) {
        Ref<Error> error;
        // The size identifies the case in a failure message, since some of the inputs are not
        // printable.
        EXPECT_FALSE(PropertyList::read(c, &error)) << c.size();
        ASSERT_TRUE(error);
        // Empty input, broken XML and broken binary all report the same code.
        EXPECT_EQ(error->code(), kPropertyListReadCorruptError);
    }
}

TEST(PropertyList, FileHelpers) {
    // The folder must be empty at the start, because the entries are counted near the end.
    const std::string dir = documentsDirectory();
    auto dict = sample();
    // The last argument asks for an atomic write, so both ways of writing are covered.
    EXPECT_TRUE(writeToFile(dict, dir + "/d.plist", true));
    EXPECT_TRUE(writeToFile(arr({str("a"), num(1)}), dir + "/a.plist", false));
    auto d = dictionaryWithContentsOfFile(dir + "/d.plist");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isEqual(*dict));
    EXPECT_TRUE(arrayWithContentsOfFile(dir + "/a.plist"));
    // The other kind, a missing file and a folder that does not exist give nil / false.
    EXPECT_FALSE(arrayWithContentsOfFile(dir + "/d.plist"));
    // The file is a valid property list. It is refused only because its top object is an array.
    EXPECT_FALSE(dictionaryWithContentsOfFile(dir + "/a.plist"));
    EXPECT_FALSE(dictionaryWithContentsOfFile(dir + "/missing.plist"));
    EXPECT_FALSE(writeToFile(dict, dir + "/no/such/folder/d.plist", true));
    // An atomic write leaves no temporary file behind.
    EXPECT_EQ(FileManager::defaultManager()->contentsOfDirectoryAtPath(dir)->count(), 2u);

    Ref<Error> error;
    EXPECT_FALSE(PropertyList::readFile(dir + "/missing.plist", &error));
    // A missing file has its own code, apart from the one for corrupt contents.
    EXPECT_EQ(error->code(), kFileReadNoSuchFileError);
}
