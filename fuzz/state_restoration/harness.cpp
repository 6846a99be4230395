// Any bytes as a saved state archive, restored into a small tree of identified controllers (with a
// resolver for paths the tree lacks) whose decoders read every kind of value under the same keys:
// wrong shapes, wrong types and unknown paths must be refused or skipped, never crash.
#include <cstdint>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Thread.h"
#include "platform/ui/StateRestoration.h"

namespace {

struct Restorable : ui::ViewController {
    ns::Ref<ui::ViewController> linked;
    void decodeRestorableStateWithCoder(ui::StateCoder& coder) override {
        for (const char* key : {"child", "value", "missing"}) {
            (void)coder.containsValueForKey(key);
            if (auto vc = ns::asRef<ui::ViewController>(coder.decodeObjectForKey(key))) linked = vc;
            (void)coder.decodeIntegerForKey(key);
            (void)coder.decodeBoolForKey(key);
            (void)coder.decodeDoubleForKey(key);
            (void)coder.decodeStringForKey(key);
        }
    }
};

const bool mainThread = [] {
    ns::Thread::setMainThreadToCurrent();
    return true;
}();

ns::Ref<Restorable> make(const std::string& identifier) {
    auto vc = ui::makeViewController<Restorable>();
    vc->setRestorationIdentifier(identifier);
    return vc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto root = make("Root");
    auto left = make("Left");
    auto right = make("Right");
    root->addChildViewController(left);
    root->addChildViewController(right);
    right->addChildViewController(make("Inner"));
    int resolved = 0;
    auto resolver = [&resolved](const ui::RestorationPath& path) -> ns::Ref<ui::ViewController> {
        // As an app would: makes a controller for a few known paths, and only a few times.
        if (path.size() > 3 || path.back() != "Made" || ++resolved > 8) return nullptr;
        return make("Made");
    };
    ns::Data archive(data, size);
    (void)ui::StateRestoration::restoreState(archive, *root, resolver);
    // Links between restored controllers do not outlive the tree.
    for (auto& vc : {root, left, right}) vc->linked.reset();
    for (auto& c : right->childViewControllers()) static_cast<Restorable&>(*c).linked.reset();
    root.reset(), left.reset(), right.reset();
    // The centre forgets the gone controllers' registrations on its next post, as the app's steady
    // flow of notifications does; without one they would pile up from input to input.
    ns::NotificationCenter::defaultCenter()->postNotification("FuzzInputDone", nullptr);
    return 0;
}
