/*
 * Keeps cookies in one vector in the order they were stored, guarded by a mutex that each access
 * takes. Storing a cookie first removes the one with the same name, domain and path, so a
 * replacement moves to the end. Lookups filter by URL and return a separate vector that callers
 * can use without the lock.
 */
#include "platform/ns/HTTPCookieStorage.h"

#include <algorithm>

#include "platform/ns/ResetHooks.h"

namespace ns {

namespace {
// Never destroyed: loads on worker threads may still read it while the process exits.
Ref<HTTPCookieStorage>& shared() {
    static auto* s = new Ref<HTTPCookieStorage>(std::make_shared<HTTPCookieStorage>());
    return *s;
}
bool sameSlot(const HTTPCookie& a, const HTTPCookie& b) {
    return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}
}  // namespace

Ref<HTTPCookieStorage> HTTPCookieStorage::sharedHTTPCookieStorage() { return shared(); }

void HTTPCookieStorage::resetForTesting() {
    auto s = shared();
    std::lock_guard<std::mutex> g(s->mutex_);
    s->cookies_.clear();
}

std::vector<Ref<HTTPCookie>> HTTPCookieStorage::cookies() const {
    std::lock_guard<std::mutex> g(mutex_);
    return cookies_;
}

std::vector<Ref<HTTPCookie>> HTTPCookieStorage::cookiesForURL(const Ref<URL>& url) const {
    std::vector<Ref<HTTPCookie>> out;
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (const auto& c : cookies_) {
            if (c->matchesURL(url)) out.push_back(c);
        }
    }
    // Works on the local copy after the lock is released. A stable sort keeps cookies with equally
    // long paths in storage order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->path().size() > b->path().size(); });
    return out;
}

void HTTPCookieStorage::setCookie(const Ref<HTTPCookie>& cookie) {
    if (!cookie) return;
    std::lock_guard<std::mutex> g(mutex_);
    cookies_.erase(
        std::remove_if(cookies_.begin(), cookies_.end(), [&](const auto& c) { return sameSlot(*c, *cookie); }),
        cookies_.end());
    // The removal above has already happened, so an expired cookie just leaves its slot empty.
    if (!cookie->isExpired(Date::now())) cookies_.push_back(cookie);
}

void HTTPCookieStorage::setCookies(const std::vector<Ref<HTTPCookie>>& cookies, const Ref<URL>&, const Ref<URL>&) {
    // The mutex is not recursive, so it is left to setCookie; other threads may therefore see part
    // of the batch.
    for (const auto& c : cookies) setCookie(c);
}

void HTTPCookieStorage::deleteCookie(const Ref<HTTPCookie>& cookie) {
    if (!cookie) return;
    std::lock_guard<std::mutex> g(mutex_);
    cookies_.erase(
        std::remove_if(cookies_.begin(), cookies_.end(), [&](const auto& c) { return sameSlot(*c, *cookie); }),
        cookies_.end());
}

}  // namespace ns

TD_RESET_HOOK("ns::HTTPCookieStorage", &ns::HTTPCookieStorage::resetForTesting);
