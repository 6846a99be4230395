// Notifications: named messages with an optional sender object and user info, delivered through a
// centre to every matching registration, synchronously on the posting thread. The centre is
// thread-safe. Observers are held weakly (one that is gone is skipped and forgotten); block
// registrations are held by the centre until their token is removed. Once removeObserver returns,
// the removed registrations are never called again, even by a post running on another thread
// (the call waits for such a delivery to finish; a registration may remove itself while called).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"

namespace ns {

class OperationQueue;

class Notification final : public Object {
  public:
    Notification(std::string name, Id object, Ref<Dictionary> userInfo)
        : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}
    static Ref<Notification> make(std::string name, Id object = nullptr, Ref<Dictionary> userInfo = nullptr) {
        return std::make_shared<Notification>(std::move(name), std::move(object), std::move(userInfo));
    }
    const std::string& name() const { return name_; }
    const Id& object() const { return object_; }
    /// nil when the poster gave none.
    const Ref<Dictionary>& userInfo() const { return userInfo_; }
    std::string description() const override;

  private:
    std::string name_;
    Id object_;
    Ref<Dictionary> userInfo_;
};

using NotificationHandler = std::function<void(const Ref<Notification>&)>;
/// Where a block registration runs: given the delivery, it runs it (on a queue of its choosing).
/// Empty means on the posting thread.
using NotificationExecutor = std::function<void(std::function<void()>)>;

class NotificationCenter final : public Object {
  public:
    static Ref<NotificationCenter> defaultCenter();
    NotificationCenter();
    ~NotificationCenter() override;

    /// Calls fn for notifications of this name (nullopt: any name) from this object (nil: any
    /// sender). The observer is held weakly; fn runs while a strong reference to it is held.
    void addObserver(const Id& observer, std::optional<std::string> name, const Id& object, NotificationHandler fn);
    /// Block form: returns the token to pass to removeObserver. With an executor, delivery is
    /// handed to it instead of running on the posting thread.
    Id addObserverForName(std::optional<std::string> name, const Id& object, NotificationExecutor executor,
                          NotificationHandler fn);
    Id addObserverForName(std::optional<std::string> name, const Id& object, NotificationHandler fn) {
        return addObserverForName(std::move(name), object, NotificationExecutor{}, std::move(fn));
    }
    /// Delivery as an operation on the queue (nil: on the posting thread).
    Id addObserverForName(std::optional<std::string> name, const Id& object, const Ref<OperationQueue>& queue,
                          NotificationHandler fn);
    /// Every registration of the observer (or of the token).
    void removeObserver(const Id& observer);
    /// The observer's registrations matching name (nullopt: any) and object (nil: any).
    void removeObserver(const Id& observer, const std::optional<std::string>& name, const Id& object);

    void postNotification(const Ref<Notification>& notification);
    void postNotification(const std::string& name, const Id& object = nullptr,
                          const Ref<Dictionary>& userInfo = nullptr);

    struct Registration;

  private:
    void removeMatching(const Object* observer, const std::optional<std::string>* name, const Object* object);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    static constexpr std::size_t kFirstPrune = 64;
    std::size_t pruneAt_ = kFirstPrune;
    std::vector<std::shared_ptr<Registration>> takeDeadRegistrations();
};

}  // namespace ns
