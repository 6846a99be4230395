/*
 * Checks that objects written by KeyedArchiver come back equal from KeyedUnarchiver, and that
 * damaged or forged archives come back as nil without a crash. Contact supplies the encode and
 * decode pair for a custom class, and it must be registered by name before decoding. The
 * round-trip tests start from sampleContact or from plain values. The hostile cases skip the
 * archiver and build the object table directly with rawArchive and coded, which lets them hold
 * references the archiver would not be asked to write.
 */
#include <gtest/gtest.h>

#include "platform/ns/AppHome.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/KeyedArchiver.h"
#include "platform/ns/PropertyList.h"

using namespace ns;

namespace {

// Has a field for each kind of encode call, so one round trip covers text, numbers of several
// widths, raw data, a property-list value and a reference to another coded object.
class Contact : public Object, public Coding {
  public:
    std::string name;
    int age = 0;
    int64_t id = 0;
    bool starred = false;
    double score = 0;
    Ref<Data> photo;
    Id tags;  // any property-list value
    Ref<Contact> friendOf;

    // This name is stored in the archive and is looked up again when decoding, so it must match
    // the name given to registerClass.
    std::string codingClassName() const override { return "Contact"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeString(name, "name");
        c.encodeInt(age, "age");
        c.encodeInt64(id, "id");
        c.encodeBool(starred, "starred");
        c.encodeDouble(score, "score");
        c.encodeData(photo, "photo");
        c.encodeObject(tags, "tags");
        c.encodeObject(friendOf, "friend");
    }
    // Reads back the keys that encodeWithCoder wrote. A missing or mistyped plain field turns into
    // a zero value and the contact is still returned.
    static Id decode(KeyedUnarchiver& c) {
        auto out = std::make_shared<Contact>();
        out->name = c.decodeStringForKey("name").value_or("");
        out->age = c.decodeIntForKey("age");
        out->id = c.decodeInt64ForKey("id");
        out->starred = c.decodeBoolForKey("starred");
        out->score = c.decodeDoubleForKey("score");
        out->photo = c.decodeDataForKey("photo");
        out->tags = c.decodeObjectForKey("tags");
        out->friendOf = asRef<Contact>(c.decodeObjectForKey("friend"));
        // asRef gives null both for an absent friend and for an object of another class. Only the
        // second is an error, so the key is checked too. A contact without a friend, like the
        // inner one in sampleContact, must still decode.
        if (c.containsValueForKey("friend") && !out->friendOf) c.failWithError();
        return out;
    }
};

struct Register {
    // The namespace-scope object runs this constructor during static initialization, so the
    // decoder is in place before a test asks for a Contact.
    Register() { KeyedUnarchiver::registerClass("Contact", &Contact::decode); }
} registerContact;

// Builds a fresh object on each call, so a test can compare a decoded contact with an original
// that the archiver has not touched.
Ref<Contact> sampleContact() {
    auto a = std::make_shared<Contact>();
    a->name = "王小明";
    a->age = 33;
    // 1099511627776 needs more than 32 bits, so an encoder that narrowed it to an int would be
    // noticed.
    a->id = 1LL << 40;
    a->starred = true;
    a->score = 4.5;
    // The length of 5 keeps the trailing NUL, which shows that binary data is not cut short as a C
    // string would be.
    a->photo = Data::withString(std::string("\x89PNG\0", 5));
    a->tags = arr({str("supplier"), Dictionary::withStringPairs({{"city", str("杭州")}, {"n", num(2)}})});
    auto b = std::make_shared<Contact>();
    b->name = "friend";
    a->friendOf = b;
    return a;
}

// An archive built by hand in our layout, for hostile cases.
Ref<Data> rawArchive(Id top, Ref<Array> objects, const char* archiver = "ns.KeyedArchiver") {
    // References are indexes into the objects array, and top is the index of the root. The cases
    // put "$null" at index 0, so their first real object is at index 1. The archiver name is a
    // parameter so that one case can carry a different marker.
    return PropertyList::dataWithPropertyList(
        Dictionary::withStringPairs(
            {{"$archiver", str(archiver)}, {"$version", num(1)}, {"$top", top}, {"$objects", objects}}),
        PropertyList::Format::Binary);
}

// Plain values go directly into fields, while refs maps a key to an index. With refs {"friend":
// 2}, the friend is the entry at index 2 of the objects array.
Ref<Dictionary> coded(const char* cls, Ref<Dictionary> fields, Ref<Dictionary> refs) {
    return Dictionary::withStringPairs({{"$class", str(cls)}, {"$fields", fields}, {"$refs", refs}});
}

}  // namespace

TEST(KeyedArchiver, RoundTripsCodedObjectsAndValues) {
    auto data = KeyedArchiver::archivedDataWithRootObject(sampleContact());
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->view().starts_with("bplist00"));
    auto back = asRef<Contact>(KeyedUnarchiver::unarchiveObjectWithData(*data));
    ASSERT_TRUE(back);
    auto orig = sampleContact();
    EXPECT_EQ(back->name, orig->name);
    EXPECT_EQ(back->age, 33);
    EXPECT_EQ(back->id, orig->id);
    EXPECT_TRUE(back->starred);
    EXPECT_DOUBLE_EQ(back->score, 4.5);
    EXPECT_TRUE(isEqual(back->photo, orig->photo));
    EXPECT_TRUE(isEqual(back->tags, orig->tags));
    ASSERT_TRUE(back->friendOf);
    EXPECT_EQ(back->friendOf->name, "friend");
    EXPECT_FALSE(back->friendOf->friendOf);
}

TEST(KeyedArchiver, PlainValuesSharedObjectsAndMutability) {
    auto shared = std::make_shared<Contact>();
    shared->name = "shared";
    auto list = MutableArray::array();
    list->addObject(shared);
    list->addObject(shared);
    list->addObject(str("x"));
    auto back =
        asRef<Array>(KeyedUnarchiver::unarchiveObjectWithData(*KeyedArchiver::archivedDataWithRootObject(list)));
    ASSERT_TRUE(back);
    // The list was mutable when archived, and that property has to survive along with its
    // contents.
    EXPECT_TRUE(as<MutableArray>(back));
    EXPECT_EQ(back->objectAtIndex(0).get(), back->objectAtIndex(1).get());  // one object, written once

    for (Id v :
         std::initializer_list<Id>{str("text"), num(3), num(2.5), num(true), Date::dateWithTimeIntervalSince1970(1e9),
                                   Dictionary::withStringPairs({{"a", arr({})}})}) {
        auto r = KeyedUnarchiver::unarchiveObjectWithData(*KeyedArchiver::archivedDataWithRootObject(v));
        EXPECT_TRUE(isEqual(r, v)) << description(v);
    }
    // A nil root still produces an archive, which is dereferenced here, and decodes to nil. A
    // caller therefore cannot tell this result from a failed decode.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(*KeyedArchiver::archivedDataWithRootObject(nullptr)));
}

TEST(KeyedArchiver, FileRoundTrip) {
    const std::string path = documentsDirectory() + "/contact.archive";
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(sampleContact(), path));
    auto back = asRef<Contact>(KeyedUnarchiver::unarchiveObjectWithFile(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "王小明");
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(path + ".missing"));
}

TEST(KeyedArchiver, ObjectsThatCannotBeArchivedRaise) {
    // The Error object sits inside an array, so the exception has to come from walking the
    // contents and not just from looking at the root.
    EXPECT_THROW(KeyedArchiver::archivedDataWithRootObject(arr({Error::make("d", 1)})), Exception);
}

TEST(KeyedArchiver, HostileArchivesGiveNil) {
    auto empty = Dictionary::dictionary();
    auto ref = [](long n) { return num(n); };
    // Placed at index 1 with a friend reference of 1, this contact is its own friend. loopA and
    // loopB at indexes 1 and 2 make the same loop in two steps. Following either without a check
    // would not end.
    auto selfRef = coded("Contact", empty, Dictionary::withStringPairs({{"friend", ref(1)}}));
    auto loopA = coded("Contact", empty, Dictionary::withStringPairs({{"friend", ref(2)}}));
    auto loopB = coded("Contact", empty, Dictionary::withStringPairs({{"friend", ref(1)}}));
    auto array = [](std::initializer_list<Id> items) {
        return Dictionary::withStringPairs({{"$class", str("NSArray")}, {"$items", arr(items)}});
    };
    // Keys and values are parallel lists of references: the entry at position n of one belongs
    // with position n of the other, so lists of different lengths are refused.
    auto dict = [](Ref<Array> keys, Ref<Array> values) {
        return Dictionary::withStringPairs({{"$class", str("NSDictionary")}, {"$keys", keys}, {"$values", values}});
    };
    auto arraySelf = array({ref(1)});
    // A chain of 1000 arrays, each holding the next.
    auto chain = MutableArray::array();
    // "$null" fills index 0, the loop fills 1 to 999, and "end" lands at 1000. Each reference is
    // thus in range and no entry repeats, which leaves the depth as the only reason to refuse the
    // archive.
    chain->addObject(str("$null"));
    for (long i = 1; i < 1000; ++i) chain->addObject(array({ref(i + 1)}));
    chain->addObject(str("end"));

    struct Case {
        const char* label;
        Ref<Data> data;
    };
    // Each case has one defect and the parts around it are well formed. The real reference is 1.0,
    // which equals a valid index but is refused for its type. The random bytes begin with the
    // binary property-list signature, so the rejection cannot rest on the header alone.
    const Case cases[] = {
        {"self cycle", rawArchive(ref(1), arr({str("$null"), selfRef}))},
        {"two-object cycle", rawArchive(ref(1), arr({str("$null"), loopA, loopB}))},
        {"array holding itself", rawArchive(ref(1), arr({str("$null"), arraySelf}))},
        {"unknown class", rawArchive(ref(1), arr({str("$null"), coded("NoSuchClass", empty, empty)}))},
        {"top out of range", rawArchive(ref(5), arr({str("$null")}))},
        {"negative top", rawArchive(ref(-1), arr({str("$null"), str("x")}))},
        {"top is a string", rawArchive(str("1"), arr({str("$null"), str("x")}))},
        {"real reference", rawArchive(num(1.0), arr({str("$null"), str("x")}))},
        {"item reference out of range", rawArchive(ref(1), arr({str("$null"), array({ref(99)})}))},
        {"items not an array",
         rawArchive(ref(1), arr({str("$null"),
                                 Dictionary::withStringPairs({{"$class", str("NSArray")}, {"$items", str("x")}})}))},
        {"keys and values differ", rawArchive(ref(1), arr({str("$null"), dict(arr({ref(2)}), arr({})), str("k")}))},
        {"collection as key",
         rawArchive(ref(1), arr({str("$null"), dict(arr({ref(2)}), arr({ref(3)})), array({}), str("v")}))},
        {"entry without class",
         rawArchive(ref(1), arr({str("$null"), Dictionary::withStringPairs({{"x", str("y")}})}))},
        {"fields not a dictionary",
         rawArchive(ref(1),
                    arr({str("$null"), Dictionary::withStringPairs(
                                           {{"$class", str("Contact")}, {"$fields", arr({})}, {"$refs", empty}})}))},
        {"friend of the wrong class",
         rawArchive(ref(1),
                    arr({str("$null"), coded("Contact", empty, Dictionary::withStringPairs({{"friend", ref(2)}})),
                         str("not a contact")}))},
        {"deep nesting", rawArchive(ref(1), chain)},
        {"other archiver", rawArchive(ref(1), arr({str("$null"), str("x")}), "something else")},
        {"not an archive", PropertyList::dataWithPropertyList(arr({str("x")}), PropertyList::Format::Binary)},
        {"random bytes", Data::withString("bplist00\x01\x02\x03 garbage garbage garbage garbage")},
    };
    for (const auto& c : cases) {
        // Shows that the archive itself was built, so a nil result below comes from decoding; it
        // also protects the dereference.
        ASSERT_TRUE(c.data) << c.label;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(*c.data)) << c.label;
    }
    // Wrong field types decode as zero values, not failures.
    auto wrongTypes = rawArchive(
        ref(1), arr({str("$null"),
                     coded("Contact", Dictionary::withStringPairs({{"name", num(5)}, {"age", str("x")}}), empty)}));
    auto c = asRef<Contact>(KeyedUnarchiver::unarchiveObjectWithData(*wrongTypes));
    ASSERT_TRUE(c);
    // The stored name is the number 5, so decodeStringForKey yields no string and Contact::decode
    // falls back to an empty one.
    EXPECT_EQ(c->name, "");
    EXPECT_EQ(c->age, 0);
}
