/*
 * Plays the system's account store from a configuration shared by the whole process, kept with a
 * request count behind gMutex. An access request copies that configuration and answers from a
 * global queue. A grant fills the store's own granted_ list, guarded by its own mutex_, and marks
 * the type object. Accounts can be read only with a type object so marked, so the request must
 * have been answered first.
 */
#include "platform/accounts/AccountStore.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/ResetHooks.h"

namespace accounts {

namespace {
std::mutex gMutex;
AccountStore::Configuration gConfiguration;
int gRequests = 0;
}  // namespace

void AccountStore::configure(Configuration configuration) {
    std::lock_guard lock(gMutex);
    gConfiguration = std::move(configuration);
}

AccountStore::Configuration AccountStore::configuration() {
    std::lock_guard lock(gMutex);
    return gConfiguration;
}

void AccountStore::resetForTesting() {
    std::lock_guard lock(gMutex);
    gConfiguration = {};
    gRequests = 0;
}

int AccountStore::accessRequestCount() {
    std::lock_guard lock(gMutex);
    return gRequests;
}

ns::Ref<AccountType> AccountStore::accountTypeWithAccountTypeIdentifier(const std::string& identifier) {
    auto type = std::make_shared<AccountType>();
    type->identifier = identifier;
    return type;
}

void AccountStore::requestAccessToAccountsWithType(const ns::Ref<AccountType>& type,
                                                   const ns::Ref<ns::Dictionary>& options, AccessHandler handler) {
    Configuration c;
    {
        // The answer works from this copy, so a later configure() affects only later requests. The
        // request is counted even if it has no handler.
        std::lock_guard lock(gMutex);
        c = gConfiguration;
        ++gRequests;
    }
    std::string appKey = options ? ns::stringValue((*options)[kTencentWeiboAppIdKey]).value_or("") : "";
    // The block keeps the store alive until a delayed answer has run; this needs a store owned by
    // a shared pointer.
    auto self = std::static_pointer_cast<AccountStore>(shared_from_this());
    auto answer = [self, type, c, appKey, handler = std::move(handler)] {
        if (!type || !handler) return;
        switch (c.mode) {
            case Mode::NoAccount:
                handler(false, ns::Error::make(kErrorDomain, ErrorAccountNotFound));
                break;
            case Mode::Denied:
                handler(false, nullptr);
                break;
            case Mode::Error:
                handler(false, ns::Error::make(kErrorDomain, c.errorCode));
                break;
            case Mode::Granted: {
                std::vector<ns::Ref<Account>> list;
                for (const auto& a : c.accounts) {
                    // Each answer builds new accounts and stamps them with this request's type and
                    // app key, leaving the configured ones unchanged.
                    auto account = std::make_shared<Account>(a);
                    account->accountType = type->identifier;
                    account->appKey = appKey;
                    list.push_back(account);
                }
                {
                    // The lock ends before the handler runs, because a handler calling
                    // accountsWithAccountType takes the same mutex and would deadlock. List and
                    // flag are set first so that it already finds the accounts.
                    std::lock_guard lock(self->mutex_);
                    self->granted_ = list;
                }
                type->accessGranted = true;
                handler(true, nullptr);
                break;
            }
        }
    };
    auto queue = dispatch::globalQueue();
    auto deliver = [answer, twice = c.answerTwice] {
        answer();
        if (twice) answer();
    };
    // A zero or negative delay still goes through the queue; the handler is not called directly
    // from here.
    if (c.delaySeconds > 0) {
        dispatch::after(c.delaySeconds, queue, deliver);
    } else {
        dispatch::async(queue, deliver);
    }
}

std::vector<ns::Ref<Account>> AccountStore::accountsWithAccountType(const ns::Ref<AccountType>& type) const {
    if (!type || !type->accessGranted) return {};
    std::lock_guard lock(mutex_);
    return granted_;
}

}  // namespace accounts

TD_RESET_HOOK("accounts::AccountStore", &accounts::AccountStore::resetForTesting);
