// State restoration: a container that saves its child controllers and open side (as the drawer
// does) comes back with the controllers of a freshly built tree; controllers without a full
// restoration path are not saved; paths missing from the tree go to the resolver; corrupt or
// misshapen archives are refused without changing anything.
#include "ControllerFixture.h"
#include "platform/ns/Array.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StateRestoration.h"

namespace {

using namespace ui;
using uitest::ControllerTest;
using uitest::LoggingController;

/// Saves its side controllers and open side under the keys a drawer uses.
struct Container : LoggingController {
    // The references that get saved and restored. They are separate from the child controller
    // list, so a test can point them at a controller outside the tree or clear them without
    // touching the parent links.
    ns::Ref<ViewController> left, center;
    long openSide = 0;
    // Tells a test whether a restore reached this controller at all, which the other fields can't
    // show when the restored values equal the current ones.
    int decoded = 0;
    // A side that is null writes no key at all, so decoding later finds nothing for it and leaves
    // the side as it is.
    void encodeRestorableStateWithCoder(StateCoder& coder) override {
        if (left) coder.encodeObject(left, "ZMDrawerLeftDrawer");
        if (center) coder.encodeObject(center, "ZMDrawerCenter");
        coder.encodeInteger(openSide, "ZMDrawerOpenSide");
        coder.encodeString("note", "text");
    }
    // The two sides and the open side treat a missing value differently. A controller that can't
    // be decoded comes back null and the current one stays, while the integer is assigned
    // regardless, so an absent or mistyped value sets the open side to 0.
    void decodeRestorableStateWithCoder(StateCoder& coder) override {
        ++decoded;
        if (auto l = ns::asRef<ViewController>(coder.decodeObjectForKey("ZMDrawerLeftDrawer"))) left = l;
        if (auto c = ns::asRef<ViewController>(coder.decodeObjectForKey("ZMDrawerCenter"))) center = c;
        openSide = coder.decodeIntegerForKey("ZMDrawerOpenSide");
    }
};

/// Counts what it was given back.
struct Leaf : LoggingController {
    std::string value;
    int decoded = 0;
    void encodeRestorableStateWithCoder(StateCoder& coder) override { coder.encodeString(value, "value"); }
    // The fallback "?" keeps a missing string apart from a saved empty one.
    void decodeRestorableStateWithCoder(StateCoder& coder) override {
        ++decoded;
        value = coder.decodeStringForKey("value").value_or("?");
        EXPECT_EQ(coder.decodeIntegerForKey("value"), 0);  // wrong type gives 0
    }
};

// Keeps direct references to the parts of one tree, so tests can compare identities after a
// restore and still reach a controller that has been taken out of its parent.
struct Tree {
    ns::Ref<Container> drawer;
    ns::Ref<NavigationController> center;
    ns::Ref<Leaf> left;
    ns::Ref<Leaf> screen;  // pushed on the centre
};

// Each call makes new controllers with the same identifiers, so an archive from one tree can be
// matched against another by path. Passing false leaves the left controller without an identifier,
// which breaks its path and keeps it out of the archive.
Tree build(bool leftHasIdentifier = true) {
    Tree t;
    t.drawer = makeViewController<Container>();
    t.drawer->setRestorationIdentifier("ZMDrawer");
    t.screen = makeViewController<Leaf>();
    t.screen->setRestorationIdentifier("Screen");
    t.center = NavigationController::withRootViewController(t.screen);
    t.center->setRestorationIdentifier("ZMBaseCenterNavigationControllerRestorationKey");
    t.left = makeViewController<Leaf>();
    if (leftHasIdentifier) t.left->setRestorationIdentifier("ZMBaseLeftNavigationControllerRestorationKey");
    // The parent links made here are what restoration paths are built from; the two fields
    // assigned after them are only what the container encodes. A tree needs both for a side to be
    // saved and found again.
    t.drawer->addChildViewController(t.center);
    t.drawer->addChildViewController(t.left);
    t.drawer->center = t.center;
    t.drawer->left = t.left;
    return t;
}

TEST_F(ControllerTest, ContainerStateComesBackWithTheNewTreesControllers) {
    auto saved = build();
    saved.drawer->openSide = 2;
    saved.screen->value = "page 3";
    saved.left->value = "menu";
    // The path runs from the root down through each parent's identifier, so the pushed screen has
    // three parts: drawer, navigation controller, screen.
    EXPECT_EQ(StateRestoration::restorationPath(*saved.screen),
              (RestorationPath{"ZMDrawer", "ZMBaseCenterNavigationControllerRestorationKey", "Screen"}));
    auto data = StateRestoration::encodeState(*saved.drawer);
    ASSERT_TRUE(data);

    // The second tree starts with open side 0 and empty values, so the 2, "page 3" and "menu"
    // checked below can only have come from the archive.
    auto fresh = build();
    ASSERT_TRUE(StateRestoration::restoreState(*data, *fresh.drawer));
    EXPECT_EQ(fresh.drawer->openSide, 2);
    // The archive refers to controllers by path, so the restored side must be the new tree's
    // object and not the one that was saved.
    EXPECT_EQ(fresh.drawer->center, fresh.center);
    EXPECT_EQ(fresh.drawer->left, fresh.left);
    EXPECT_EQ(fresh.screen->value, "page 3");
    EXPECT_EQ(fresh.left->value, "menu");
    EXPECT_EQ(fresh.drawer->decoded, 1);
}

TEST_F(ControllerTest, ControllersWithoutAFullPathAreNotSaved) {
    auto saved = build(false);
    saved.drawer->openSide = 1;
    auto data = StateRestoration::encodeState(*saved.drawer);
    ASSERT_TRUE(data);
    auto fresh = build();
    // A controller outside the tree, different from fresh.left. Had the archive held a left side,
    // decoding would have replaced it and the comparison below would fail.
    auto keptLeft = makeViewController<Leaf>();
    fresh.drawer->left = keptLeft;
    ASSERT_TRUE(StateRestoration::restoreState(*data, *fresh.drawer));
    EXPECT_EQ(fresh.drawer->left, keptLeft);  // no saved left: the current one stays
    EXPECT_EQ(fresh.drawer->openSide, 1);
    // The new tree's left controller does have an identifier, but the archive has no entry for its
    // path, so its decode method is not called.
    EXPECT_EQ(fresh.left->decoded, 0);

    // A root without an identifier has no path to save under, so encoding gives null instead of an
    // empty archive.
    auto anonymous = makeViewController<Container>();
    EXPECT_EQ(StateRestoration::encodeState(*anonymous), nullptr);
}

TEST_F(ControllerTest, PathsMissingFromTheTreeGoToTheResolver) {
    auto saved = build();
    auto data = StateRestoration::encodeState(*saved.drawer);
    auto fresh = build();
    // Clearing the field and leaving the parent are both needed: the first makes a restored left
    // side visible, the second makes its saved path impossible to find in the tree.
    fresh.drawer->left = nullptr;
    fresh.left->removeFromParentViewController();
    std::vector<RestorationPath> asked;
    auto made = makeViewController<Leaf>();
    // Answers every request with the same controller and notes the path asked for. The test pins
    // only the first path, so it doesn't depend on how often the resolver is called.
    ASSERT_TRUE(StateRestoration::restoreState(*data, *fresh.drawer, [&](const RestorationPath& p) {
        asked.push_back(p);
        return made;
    }));
    EXPECT_EQ(fresh.drawer->left, made);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), (RestorationPath{"ZMDrawer", "ZMBaseLeftNavigationControllerRestorationKey"}));
}

TEST_F(ControllerTest, DamagedArchivesChangeNothing) {
    auto plist = [](const ns::Id& v) {
        return ns::PropertyList::dataWithPropertyList(v, ns::PropertyList::Format::Binary);
    };
    // A null argument leaves its key out, so a case can build an entry that lacks its path or its
    // state.
    auto entry = [](ns::Id path, ns::Id state) {
        auto d = ns::MutableDictionary::dictionary();
        if (path) d->setObject(path, std::string_view("path"));
        if (state) d->setObject(state, std::string_view("state"));
        return d;
    };
    // Wraps entries in the outer dictionary. Version 1 is the one the readable cases below use; 99
    // stands for an archive that must be refused whole.
    auto archive = [](long version, ns::Id controllers) {
        auto d = ns::MutableDictionary::dictionary();
        d->setObject(ns::num(version), std::string_view("version"));
        if (controllers) d->setObject(controllers, std::string_view("controllers"));
        return d;
    };
    // Matches the identifier of the root that build() makes, so the last case really reaches the
    // drawer's decode method.
    auto drawerPath = ns::MutableArray::withVector({ns::String::make("ZMDrawer")});
    // State for the drawer with two faults: the left side's reference holds the number 7 where a
    // path belongs, and the open side is a string instead of an integer.
    auto badRef = ns::MutableDictionary::dictionary();
    auto refValue = ns::MutableDictionary::dictionary();
    refValue->setObject(ns::num(7), std::string_view("$controllerPath"));
    badRef->setObject(refValue, std::string_view("ZMDrawerLeftDrawer"));
    badRef->setObject(ns::String::make("two"), std::string_view("ZMDrawerOpenSide"));
    struct Case {
        const char* what;
        ns::Ref<ns::Data> data;
        // The expected result of restoreState. It is true when the outer archive can be read, even
        // if its entries are then of no use.
        bool readable;
    };
    const Case cases[] = {
        {"empty", ns::Data::withString(""), false},
        {"not a property list", ns::Data::withString("bplist00\xff\xff garbage"), false},
        {"an array", plist(ns::MutableArray::array()), false},
        {"another version", plist(archive(99, ns::MutableArray::array())), false},
        {"no controllers", plist(archive(1, nullptr)), false},
        {"entries of the wrong shape",
         plist(archive(
             1, ns::MutableArray::withVector({ns::String::make("x"), entry(ns::num(1), nullptr),
                                              entry(ns::MutableArray::array(), ns::MutableDictionary::dictionary())}))),
         true},
        {"a malformed controller reference and a wrong type",
         plist(archive(1, ns::MutableArray::withVector({entry(drawerPath, badRef)}))), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, with an open side other than the default 0, so that a stray
        // write would show.
        auto fresh = build();
        fresh.drawer->openSide = 1;
        ASSERT_TRUE(c.data);
        EXPECT_EQ(StateRestoration::restoreState(*c.data, *fresh.drawer), c.readable);
        EXPECT_EQ(fresh.drawer->left, fresh.left);
        EXPECT_EQ(fresh.drawer->center, fresh.center);
        // An open side of 1 means the drawer was left alone. In the last case the drawer is
        // decoded, "two" is not an integer and reads as 0, so 0 is expected there, while the
        // malformed reference still leaves the left side in place.
        EXPECT_EQ(fresh.drawer->openSide, c.readable && fresh.drawer->decoded ? 0 : 1);
    }
}

}  // namespace
