/*
 * Checks key-value observing: which notifications a change produces, what their change
 * dictionaries hold, and how registrations end. Model declares one key, and both setValue and a
 * hand-written setter lead to notifications for it. Watcher collects the dictionaries so that a
 * test can examine them afterwards. Using an undeclared key, or removing an observer for a key it
 * is not registered on, raises an exception.
 */
#include <gtest/gtest.h>

#include "platform/ns/Foundation.h"
#include "platform/ns/Observable.h"

using namespace ns;

namespace {

class Model : public Object, public Observable {
  public:
    Model() {
        // Observable reaches the title through these two closures. The setter only stores the
        // value, since setValue sends the notifications around it.
        declareObservableKey(
            "title", [this] { return title_; }, [this](const Id& v) { title_ = v; });
    }
    // Changes the value without going through setValue. The two calls must enclose the assignment:
    // the old value can only be read before it and the new one only after it.
    void setTitleDirectly(const Id& v) {
        willChangeValueForKey("title");
        title_ = v;
        didChangeValueForKey("title");
    }

  private:
    Id title_;
};

struct Watcher : Object {
    std::vector<Ref<Dictionary>> changes;
};

}  // namespace

TEST(Observable, ChangeDictionariesFollowOptions) {
    // The expected list has one entry per notification, in order of arrival. Prior adds a
    // notification ahead of the change, and Initial adds one at registration. With no options
    // there is still one notification, but it carries neither value.
    struct Case {
        const char* label;
        unsigned options;
        // Per notification: has new, has old, is prior.
        std::vector<std::tuple<bool, bool, bool>> expected;
    };
    const Case cases[] = {
        {"none", 0, {{false, false, false}}},
        {"new", kKeyValueObservingOptionNew, {{true, false, false}}},
        {"new|old", kKeyValueObservingOptionNew | kKeyValueObservingOptionOld, {{true, true, false}}},
        {"prior|old",
         kKeyValueObservingOptionPrior | kKeyValueObservingOptionOld,
         {{false, true, true}, {false, true, false}}},
        {"initial|new",
         kKeyValueObservingOptionInitial | kKeyValueObservingOptionNew,
         {{true, false, false}, {true, false, false}}},
    };
    for (const auto& c : cases) {
        auto model = std::make_shared<Model>();
        auto watcher = std::make_shared<Watcher>();
        // Set before the observer is added, so that the Initial notification and the old value
        // have something to report, and this change is not itself counted.
        model->setValue(str("first"), "title");
        model->addObserver(watcher, "title", c.options,
                           [w = watcher.get()](const std::string& key, const Ref<Dictionary>& change) {
                               EXPECT_EQ(key, "title");
                               w->changes.push_back(change);
                           });
        model->setValue(str("second"), "title");
        ASSERT_EQ(watcher->changes.size(), c.expected.size()) << c.label;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            auto [hasNew, hasOld, prior] = c.expected[i];
            const auto& ch = watcher->changes[i];
            // The kind is present in every notification, including the prior and initial ones,
            // whatever the options ask for.
            EXPECT_EQ(as<Number>(ch->objectForStringKey(kKeyValueChangeKindKey))->intValue(), kKeyValueChangeSetting)
                << c.label;
            EXPECT_EQ(ch->objectForStringKey(kKeyValueChangeNewKey) != nullptr, hasNew) << c.label << " #" << i;
            EXPECT_EQ(ch->objectForStringKey(kKeyValueChangeOldKey) != nullptr, hasOld) << c.label << " #" << i;
            EXPECT_EQ(ch->objectForStringKey(kKeyValueChangeNotificationIsPriorKey) != nullptr, prior)
                << c.label << " #" << i;
        }
    }
}

TEST(Observable, NewAndOldValuesWithNilAsNull) {
    auto model = std::make_shared<Model>();
    auto watcher = std::make_shared<Watcher>();
    model->addObserver(watcher, "title", kKeyValueObservingOptionNew | kKeyValueObservingOptionOld,
                       [w = watcher.get()](const std::string&, const Ref<Dictionary>& c) { w->changes.push_back(c); });
    // Three changes in a row: unset to "a", "a" to "b" through the hand-written setter, then "b"
    // to nil. Each old value must equal the new value before it.
    model->setValue(str("a"), "title");
    model->setTitleDirectly(str("b"));
    model->setValue(nullptr, "title");
    ASSERT_EQ(watcher->changes.size(), 3u);
    auto value = [&](std::size_t i, const char* key) {
        return description(watcher->changes[i]->objectForStringKey(key));
    };
    EXPECT_EQ(value(0, "old"), "<null>");
    EXPECT_EQ(value(0, "new"), "a");
    EXPECT_EQ(value(1, "old"), "a");
    EXPECT_EQ(value(1, "new"), "b");
    EXPECT_EQ(value(2, "old"), "b");
    // A nil value appears in the change dictionary as the Null object, so the key is still
    // present. Reading the property itself gives nil.
    EXPECT_EQ(value(2, "new"), "<null>");
    EXPECT_TRUE(isEqual(model->valueForKey("title"), nullptr));
}

TEST(Observable, RemovalStopsNotificationsAndUnregisteredRemovalRaises) {
    auto model = std::make_shared<Model>();
    auto watcher = std::make_shared<Watcher>();
    auto record = [w = watcher.get()](const std::string&, const Ref<Dictionary>& c) { w->changes.push_back(c); };
    model->addObserver(watcher, "title", kKeyValueObservingOptionNew, record);
    model->setValue(str("a"), "title");
    model->removeObserver(watcher, "title");
    model->setValue(str("b"), "title");
    EXPECT_EQ(watcher->changes.size(), 1u);
    // The first removal already used up the registration, so a second one for the same key is out
    // of range and raises.
    try {
        model->removeObserver(watcher, "title");
        FAIL() << "removing an unregistered observer must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), kRangeException);
    }
    model->removeObserver(watcher);  // removing all of nothing is fine
}

TEST(Observable, GoneObserverIsSkipped) {
    auto model = std::make_shared<Model>();
    int calls = 0;
    {
        // The watcher is destroyed at the end of this block while its registration is still in
        // place. The second change must then call nothing, which leaves the count at 1.
        auto watcher = std::make_shared<Watcher>();
        model->addObserver(watcher, "title", 0, [&](const std::string&, const Ref<Dictionary>&) { ++calls; });
        model->setValue(str("a"), "title");
    }
    model->setValue(str("b"), "title");
    EXPECT_EQ(calls, 1);
}

TEST(Observable, UndeclaredKeysRaise) {
    auto model = std::make_shared<Model>();
    auto watcher = std::make_shared<Watcher>();
    // Writing, reading and observing each have to refuse the key on their own, so each is tried
    // separately.
    for (auto op : std::vector<std::function<void()>>{
             [&] { model->setValue(str("x"), "nope"); },
             [&] { model->valueForKey("nope"); },
             [&] { model->addObserver(watcher, "nope", 0, [](const std::string&, const Ref<Dictionary>&) {}); },
         }) {
        try {
            op();
            // Unlike FAIL, this records the failure without leaving the test, so the remaining
            // operations are still tried.
            ADD_FAILURE() << "expected NSUnknownKeyException";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), kUnknownKeyException);
        }
    }
}
