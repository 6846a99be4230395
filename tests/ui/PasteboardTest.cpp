// Pasteboards: general and named (with and without create), persistence through their files and
// the app's termination, items of several types, the text and picture conveniences, and damaged
// files that are set aside with a log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ns/Coercion.h"
#include "platform/ns/Date.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/system/Application.h"

namespace {

using namespace ui;

// The folder is made first because ofstream does not create directories. Binary mode keeps bytes
// such as \x89 and \xff as given, and the temporary stream is closed at the end of its statement,
// so the file is complete on return.
void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Scale 1.0 makes one point one pixel. The image has to be taken before the context is ended,
// since afterwards this context is no longer the current one.
ns::Ref<Image> redSquare(double side) {
    graphicsBeginImageContextWithOptions(cg::Size{side, side}, false, 1.0);
    auto ctx = graphicsGetCurrentContext();
    ctx->setRGBFillColor(1, 0, 0, 1);
    ctx->fillRect(cg::makeRect(0, 0, side, side));
    auto image = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    return image;
}

TEST(Pasteboard, NamedPasteboardsAreMadeOnlyWithCreate) {
    EXPECT_FALSE(Pasteboard::pasteboardWithName("wechat_sdk_infomation", false));
    // An empty name is refused even with create.
    EXPECT_FALSE(Pasteboard::pasteboardWithName("", true));
    auto made = Pasteboard::pasteboardWithName("wechat_data", true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "wechat_data");
    EXPECT_FALSE(made->isPersistent());
    EXPECT_EQ(made->numberOfItems(), 0u);
    // Once made, it is found without create, as the same pasteboard.
    auto found = Pasteboard::pasteboardWithName("wechat_data", false);
    ASSERT_TRUE(found);
    made->setString("一");
    EXPECT_EQ(found->string(), "一");

    auto general = Pasteboard::generalPasteboard();
    EXPECT_EQ(general->name(), kGeneralPasteboardName);
    EXPECT_TRUE(general->isPersistent());
    // The general pasteboard ignores this call and stays persistent.
    general->setPersistent(false);
    EXPECT_TRUE(general->isPersistent());
    ASSERT_TRUE(Pasteboard::pasteboardWithName(kGeneralPasteboardName, false));

    Pasteboard::removePasteboardWithName("wechat_data");
    EXPECT_FALSE(Pasteboard::pasteboardWithName("wechat_data", false));
}

TEST(Pasteboard, NamesOfAnyTextMapToTheirOwnFiles) {
    // Names that are not plain file names stay apart and inside the store folder.
    const std::string names[] = {"tcwb_sdk.0x86474330.string_image", "../escape", "a/b", ".hidden", "名字", "a%2Fb"};
    // Each pasteboard stores its own name as its text, so two names that shared a file would show
    // up as a wrong text in the second loop.
    for (const auto& name : names) {
        auto pb = Pasteboard::pasteboardWithName(name, true);
        ASSERT_TRUE(pb) << name;
        pb->setString(name);
        EXPECT_EQ(std::filesystem::path(Pasteboard::pathForName(name)).parent_path(), Pasteboard::storeDirectory());
    }
    // This has to wait until every name is written: if "a/b" and "a%2Fb" met in one file, "a/b"
    // would read back the later text.
    for (const auto& name : names) EXPECT_EQ(Pasteboard::pasteboardWithName(name, false)->string(), name) << name;
    // 600 characters are more than the 255 bytes that common file systems allow for one file name,
    // so the name cannot serve as the file name unchanged.
    std::string longName(600, 'x');
    auto pb = Pasteboard::pasteboardWithName(longName, true);
    ASSERT_TRUE(pb);
    pb->setString("long");
    EXPECT_EQ(Pasteboard::pasteboardWithName(longName, false)->string(), "long");
}

TEST(Pasteboard, OnlyPersistentPasteboardsOutliveTheApp) {
    auto kept = Pasteboard::pasteboardWithName("wechat_register", true);
    kept->setPersistent(true);
    kept->setString("kept");
    // Never marked persistent, so it should vanish at termination; the general pasteboard on the
    // next line needs no such mark to stay.
    Pasteboard::pasteboardWithName("transient", true)->setString("gone");
    Pasteboard::generalPasteboard()->setString("general");
    Application::sharedApplication()->launch();
    Application::sharedApplication()->terminate();

    EXPECT_FALSE(Pasteboard::pasteboardWithName("transient", false));
    // Looked up without create, so a pasteboard found here must have survived and cannot be a new,
    // empty one.
    ASSERT_TRUE(Pasteboard::pasteboardWithName("wechat_register", false));
    EXPECT_EQ(Pasteboard::pasteboardWithName("wechat_register", false)->string(), "kept");
    EXPECT_EQ(Pasteboard::generalPasteboard()->string(), "general");
}

TEST(Pasteboard, ItemsOfSeveralTypesRoundTrip) {
    auto pb = Pasteboard::generalPasteboard();
    // The general pasteboard may have been changed before this test, so counts are compared with
    // this starting value.
    long before = pb->changeCount();
    auto date = ns::Date::dateWithTimeIntervalSince1970(1400000000);
    auto items = ns::Array::withObjects({
        ns::Dictionary::withStringPairs(
            {{kPasteboardTypeUTF8PlainText, ns::str("3.9.5\nfirst")}, {kPasteboardTypePNG, redSquare(4)}}),
        ns::Dictionary::withStringPairs(
            {{"content", ns::Data::withString(std::string("\0\1\2", 3))}, {"count", ns::num(7)}, {"when", date}}),
        ns::Dictionary::withStringPairs({{kPasteboardTypeUTF8PlainText, ns::str("second")}}),
    });
    pb->setItems(items);
    // Three items written in one call count as one change.
    EXPECT_EQ(pb->changeCount(), before + 1);
    EXPECT_EQ(pb->numberOfItems(), 3u);
    // The types are those of the first item only; "content" and "count" of the second do not
    // appear.
    EXPECT_EQ(pb->pasteboardTypes(), (std::vector<std::string>{kPasteboardTypeUTF8PlainText, kPasteboardTypePNG}));
    // One match in the list is enough, and again only the first item is searched, which is why
    // "content" is not found below.
    EXPECT_TRUE(pb->containsPasteboardTypes({"public.jpeg", kPasteboardTypePNG}));
    EXPECT_FALSE(pb->containsPasteboardTypes({"content"}));
    // Texts are gathered from all items, and the second item, having none, leaves no gap.
    EXPECT_EQ(pb->strings(), (std::vector<std::string>{"3.9.5\nfirst", "second"}));
    EXPECT_EQ(pb->dataForPasteboardType(kPasteboardTypeUTF8PlainText)->toString(), "3.9.5\nfirst");
    auto image = pb->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 4);

    auto read = pb->items();
    ASSERT_EQ(read->count(), 3u);
    auto* second = ns::as<ns::Dictionary>(read->objectAtIndex(1));
    ASSERT_TRUE(second);
    // The length 3 is given because the bytes begin with a zero, where a plain C string would end.
    EXPECT_EQ(ns::as<ns::Data>((*second)["content"])->toString(), std::string("\0\1\2", 3));
    EXPECT_EQ(ns::intValue((*second)["count"]), 7);
    EXPECT_TRUE(ns::as<ns::Date>((*second)["when"]));

    // Adding keeps the three items already there and counts as one more change.
    pb->addItems(ns::Array::withObjects({ns::Dictionary::withStringPairs({{"x", ns::str("y")}})}));
    EXPECT_EQ(pb->numberOfItems(), 4u);
    EXPECT_EQ(pb->changeCount(), before + 2);
}

TEST(Pasteboard, SettersReplaceEveryItem) {
    auto pb = Pasteboard::pasteboardWithName("exchange", true);
    struct Case {
        const char* what;
        std::function<void()> set;
        // The types expected on the first item after the setter has run.
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"strings",
         [&] {
             pb->setStrings({"a", "b", "c"});
         },
         {kPasteboardTypeUTF8PlainText}},
        {"data", [&] { pb->setData(ns::Data::withString("bytes"), "content"); }, {"content"}},
        {"value", [&] { pb->setValue(ns::num(3), "number"); }, {"number"}},
        {"string", [&] { pb->setString("only"); }, {kPasteboardTypeUTF8PlainText}},
        {"image", [&] { pb->setImage(redSquare(2)); }, {kPasteboardTypePNG}},
    };
    for (const auto& c : cases) {
        // Starting from two items exposes a setter that appends or replaces only the first:
        // setString would then leave 3 or 2 items instead of 1.
        pb->setStrings({"x", "y"});
        c.set();
        EXPECT_EQ(pb->pasteboardTypes(), c.types) << c.what;
        // setStrings makes one item per string, hence three; the other setters leave a single
        // item.
        EXPECT_EQ(pb->numberOfItems(), std::string(c.what) == "strings" ? 3u : 1u) << c.what;
    }
    // The image row ran last, so nothing of the earlier rows may remain. A missing type reads as
    // null and a missing text as nullopt, not as an empty string.
    EXPECT_EQ(pb->dataForPasteboardType("number"), nullptr);
    EXPECT_EQ(pb->string(), std::nullopt);
}

TEST(Pasteboard, ValuesThatCannotBeStoredAreLeftOutWithALogLine) {
    auto pb = Pasteboard::pasteboardWithName("exchange", true);
    pb->setString("before");
    // The result is dropped here; the call only sets the point from which the later call counts
    // log lines.
    ns::captureLogForTesting();
    pb->setValue(nullptr, "nil");
    pb->setValue(std::make_shared<ns::Object>(), "object");
    pb->setData(nullptr, "content");
    // A refused single value leaves the old contents alone rather than clearing them.
    EXPECT_EQ(pb->string(), "before");
    // Here the write does go through, without its bad parts: the bare string is dropped as an
    // item, and the entry with a number as key is dropped from the dictionary, leaving one item
    // with "ok".
    pb->setItems(ns::Array::withObjects(
        {ns::str("not an item"),
         ns::Dictionary::withPairs({{ns::num(1), ns::str("number key")}, {ns::str("ok"), ns::str("kept")}})}));
    ASSERT_EQ(pb->numberOfItems(), 1u);
    EXPECT_EQ(pb->pasteboardTypes(), std::vector<std::string>{"ok"});
    EXPECT_GE(ns::captureLogForTesting().size(), 3u);
}

// A text the pasteboard's file cannot spell is left out; the rest of the write is kept and the file
// stays readable, so nothing else on the pasteboard is lost.
TEST(Pasteboard, TextsTheFileCannotSpellAreLeftOutAndTheRestIsKept) {
    auto pb = Pasteboard::pasteboardWithName("controls", true);
    ns::captureLogForTesting();
    // XML 1.0 does not allow the characters 0x07 and 0x01 but does allow tab and newline. One bad
    // character sits in a value and the other in a key, so both places are checked.
    pb->setItems(ns::Array::withObjects({ns::Dictionary::withStringPairs(
        {{"bell", ns::str("ring\x07")}, {"tab\x01", ns::str("v")}, {"kept", ns::str("line\tone\n")}})}));
    EXPECT_GE(ns::captureLogForTesting().size(), 2u);
    // Reads the file directly, so the check does not depend on what the pasteboard object returns.
    auto root = ns::PropertyList::readFile(Pasteboard::pathForName("controls"));
    ASSERT_TRUE(root) << "the file must stay readable";
    EXPECT_EQ(pb->pasteboardTypes(), std::vector<std::string>{"kept"});
    // The value is held in a local because the pointer taken from it on the next line refers to
    // text inside it.
    ns::Id value = pb->valueForPasteboardType("kept");
    const std::string* kept = ns::asString(value);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "line\tone\n");
}

TEST(Pasteboard, ADamagedFileIsSetAsideAndWhatCanBeReadIsKept) {
    struct Case {
        const char* what;
        std::string bytes;
        // How many items can still be read. Only the last row gives 1: its list holds a string,
        // which is skipped, and a dictionary, which is kept.
        std::size_t items;
    };
    const Case cases[] = {
        {"not a property list", "\x89PNG garbage \xff\xfe", 0},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>items</key><array>", 0},
        {"a list at the top", "<plist version=\"1.0\"><array><string>x</string></array></plist>", 0},
        {"items not a list", "<plist version=\"1.0\"><dict><key>items</key><string>x</string></dict></plist>", 0},
        {"an item not a dictionary",
         "<plist version=\"1.0\"><dict><key>persistent</key><true/><key>items</key><array><string>x</string>"
         "<dict><key>t</key><string>v</string></dict></array></dict></plist>",
         1},
    };
    const std::string path = Pasteboard::pathForName("wechat_register");
    for (const auto& c : cases) {
        // Removes the copy set aside by the previous row, so that the check below can only find
        // one made in this row.
        std::filesystem::remove(path + ".corrupt");
        writeFile(path, c.bytes);
        ns::captureLogForTesting();
        // Found without create: a damaged file still counts as an existing pasteboard.
        auto pb = Pasteboard::pasteboardWithName("wechat_register", false);
        ASSERT_TRUE(pb) << c.what;
        EXPECT_EQ(pb->numberOfItems(), c.items) << c.what;
        // Only the last row's bytes contain the persistent key, so a file whose flag cannot be
        // read is treated as persistent.
        EXPECT_TRUE(pb->isPersistent()) << c.what;
        // One line for the file, however often it is read, and the damaged bytes kept aside.
        EXPECT_EQ(ns::captureLogForTesting().size(), 1u) << c.what;
        EXPECT_TRUE(std::filesystem::exists(path + ".corrupt")) << c.what;
        // Setting the damaged file aside must leave the pasteboard usable for new writes.
        pb->setString("again");
        EXPECT_EQ(pb->string(), "again") << c.what;
    }
}

}  // namespace
