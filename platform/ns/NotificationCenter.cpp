/*
 * Keeps the registrations in one list under the centre's mutex and delivers each notification to
 * those that match. A post copies its targets out under that mutex and calls them after letting
 * go, so a handler may itself post, add or remove. Each handler call is bracketed by enter and
 * leave on the registration's own mutex; removal first takes the registration off the list, then
 * marks it removed and waits for calls on other threads. Registrations whose observer has died are
 * dropped by posts and, now and then, by adds.
 */
#include "platform/ns/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "platform/ns/OperationQueue.h"

namespace ns {

namespace {

// The token a block registration hands back.
class ObserverToken final : public Object {
  public:
    std::string className() const override { return "__NSObserver"; }
};

}  // namespace

struct NotificationCenter::Registration {
    const Object* observerKey = nullptr;  // identity only; never dereferenced
    Weak<Object> observer;
    Id strongToken;  // block registrations keep their token alive
    std::optional<std::string> name;
    const Object* objectKey = nullptr;  // identity of the sender filter
    Weak<Object> object;
    NotificationExecutor executor;
    NotificationHandler fn;

    // Removal waits for deliveries running on other threads.
    std::mutex m;
    std::condition_variable cv;
    bool removed = false;
    // Holds one entry per delivery under way, so a thread whose handler posts again to the same
    // registration is listed twice.
    std::vector<std::thread::id> inFlight;

    // An unset name or sender filter accepts anything. The expiry test is needed beside the
    // pointer comparison because a new object may be given the address of a dead one.
    bool matches(const Notification& n) const {
        if (name && *name != n.name()) return false;
        if (objectKey) {
            // A sender filter whose object is gone can no longer match anything.
            if (object.expired() || n.object().get() != objectKey) return false;
        }
        return true;
    }

    // Testing the flag and recording the thread under one lock leaves no gap: a remover either
    // finds this delivery and waits for it, or has set the flag first and the delivery is refused.
    // A true result must be paired with one leave() on the same thread.
    bool enter() {
        std::lock_guard<std::mutex> lock(m);
        if (removed) return false;
        inFlight.push_back(std::this_thread::get_id());
        return true;
    }

    // Erases a single entry, so an outer delivery on this thread stays listed when a nested one
    // ends.
    void leave() {
        std::lock_guard<std::mutex> lock(m);
        auto it = std::find(inFlight.begin(), inFlight.end(), std::this_thread::get_id());
        if (it != inFlight.end()) inFlight.erase(it);
        cv.notify_all();
    }

    // Marks the end of a delivery even when the handler throws.
    struct Delivery {
        explicit Delivery(Registration& r) : r(r) {}
        ~Delivery() { r.leave(); }
        Registration& r;
    };

    // Deliveries on the calling thread are not waited for, since a handler removing its own
    // registration would wait for itself. With inFlight holding A, A and B, a call from A blocks
    // until B has left.
    void remove() {
        std::unique_lock<std::mutex> lock(m);
        removed = true;
        const auto self = std::this_thread::get_id();
        cv.wait(lock, [&] {
            return std::all_of(inFlight.begin(), inFlight.end(), [&](std::thread::id t) { return t == self; });
        });
    }
};

std::string Notification::description() const {
    return "NSConcreteNotification " + name_ + " object = " + ns::description(object_) +
           " userInfo = " + ns::description(userInfo_);
}

Ref<NotificationCenter> NotificationCenter::defaultCenter() {
    static const Ref<NotificationCenter> center = std::make_shared<NotificationCenter>();
    return center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::addObserver(const Id& observer, std::optional<std::string> name, const Id& object,
                                     NotificationHandler fn) {
    if (!observer || !fn) return;
    auto r = std::make_shared<Registration>();
    r->observerKey = observer.get();
    r->observer = observer;
    r->name = std::move(name);
    r->objectKey = object.get();
    r->object = object;
    r->fn = std::move(fn);
    std::vector<std::shared_ptr<Registration>> dead;  // released after the lock: their handlers may hold anything
    // Declared after dead, so on return the mutex is released before the dead registrations are
    // destroyed.
    std::lock_guard<std::mutex> lock(mutex_);
    registrations_.push_back(std::move(r));
    // Observers that went without removing themselves are otherwise forgotten only by a post; a process that
    // registers often and posts rarely would keep them all. Pruning when the list has doubled keeps adds cheap.
    if (registrations_.size() >= pruneAt_) {
        dead = takeDeadRegistrations();
        // The next prune comes at twice the survivors, but not below 64: 100 left gives 200, 10
        // left gives 64.
        pruneAt_ = std::max<std::size_t>(kFirstPrune, 2 * registrations_.size());
    }
}

// The token serves as the observer: its address is the key that removeObserver looks for, and
// strongToken keeps the weak reference from expiring. With an empty handler the caller still gets
// a token, but nothing is registered.
Id NotificationCenter::addObserverForName(std::optional<std::string> name, const Id& object,
                                          NotificationExecutor executor, NotificationHandler fn) {
    Id token = std::make_shared<ObserverToken>();
    if (!fn) return token;
    auto r = std::make_shared<Registration>();
    r->observerKey = token.get();
    r->observer = token;
    r->strongToken = token;
    r->name = std::move(name);
    r->objectKey = object.get();
    r->object = object;
    r->executor = std::move(executor);
    r->fn = std::move(fn);
    std::lock_guard<std::mutex> lock(mutex_);
    registrations_.push_back(std::move(r));
    return token;
}

Id NotificationCenter::addObserverForName(std::optional<std::string> name, const Id& object,
                                          const Ref<OperationQueue>& queue, NotificationHandler fn) {
    // Without a queue the executor stays empty, which makes a post deliver on its own thread.
    // Otherwise the lambda shares ownership of the queue, so the queue lasts at least as long as
    // the registration.
    NotificationExecutor executor;
    if (queue)
        executor = [queue](std::function<void()> delivery) { queue->addOperationWithBlock(std::move(delivery)); };
    return addObserverForName(std::move(name), object, std::move(executor), std::move(fn));
}

void NotificationCenter::removeObserver(const Id& observer) {
    if (observer) removeMatching(observer.get(), nullptr, nullptr);
}

void NotificationCenter::removeObserver(const Id& observer, const std::optional<std::string>& name, const Id& object) {
    if (observer) removeMatching(observer.get(), &name, object.get());
}

// A null name pointer and a nullopt behind it both mean no name filter. A given name must equal
// the registration's own: removing for "A" leaves an any-name registration in place. The partition
// is stable because list order is delivery order.
void NotificationCenter::removeMatching(const Object* observer, const std::optional<std::string>* name,
                                        const Object* object) {
    std::vector<std::shared_ptr<Registration>> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto keep = std::stable_partition(registrations_.begin(), registrations_.end(), [&](const auto& r) {
            if (r->observerKey != observer) return true;
            if (name && name->has_value() && r->name != **name) return true;
            if (object && r->objectKey != object) return true;
            return false;
        });
        gone.assign(std::make_move_iterator(keep), std::make_move_iterator(registrations_.end()));
        registrations_.erase(keep, registrations_.end());
    }
    // Outside the centre's lock: a delivery in progress may itself post or register.
    for (auto& r : gone) r->remove();
}

// Caller holds the lock; the registrations returned are released by the caller once it has let go of it.
std::vector<std::shared_ptr<NotificationCenter::Registration>> NotificationCenter::takeDeadRegistrations() {
    auto alive = std::stable_partition(registrations_.begin(), registrations_.end(),
                                       [](const auto& r) { return r->strongToken || !r->observer.expired(); });
    std::vector<std::shared_ptr<Registration>> dead(std::make_move_iterator(alive),
                                                    std::make_move_iterator(registrations_.end()));
    registrations_.erase(alive, registrations_.end());
    return dead;
}

void NotificationCenter::postNotification(const std::string& name, const Id& object, const Ref<Dictionary>& userInfo) {
    postNotification(Notification::make(name, object, userInfo));
}

// The targets are fixed under the lock, so a registration added by a handler misses this post,
// while one removed in the meantime is refused by enter().
void NotificationCenter::postNotification(const Ref<Notification>& notification) {
    if (!notification) return;
    std::vector<std::shared_ptr<Registration>> targets;
    std::vector<std::shared_ptr<Registration>> dead;  // released after the lock: their handlers may hold anything
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dead = takeDeadRegistrations();
        for (const auto& r : registrations_) {
            if (r->matches(*notification)) targets.push_back(r);
        }
    }
    for (const auto& r : targets) {
        Id observer = r->observer.lock();
        if (!observer) continue;
        if (r->executor) {
            // The delivery may run much later, so it holds the registration weakly: one removed
            // and freed by then is skipped, and enter() refuses one that is removed but still held
            // elsewhere.
            std::weak_ptr<Registration> weak = r;
            r->executor([weak, notification] {
                auto reg = weak.lock();
                if (!reg || !reg->enter()) return;
                Registration::Delivery d(*reg);
                reg->fn(notification);
            });
            continue;
        }
        if (!r->enter()) continue;
        Registration::Delivery d(*r);
        r->fn(notification);
    }
}

}  // namespace ns
