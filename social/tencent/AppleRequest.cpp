/*
 * Carries login checks and API calls through the Tencent Weibo account held by the system. Both
 * paths first ask the account store for access with the app key and go on inside its answer, which
 * a firstOnly() guard lets through once. CheckLogin writes the outcome into the WeiboApiObject and
 * then tells that object's authDelegate2. requestWithURL sends the call, reports data or failure
 * to the delegate, and then tells the owner that the request has finished.
 */
#include "social/tencent/AppleRequest.h"

#include <atomic>

#include "platform/accounts/SocialRequest.h"
#include "platform/ns/RunLoop.h"
#include "social/tencent/TCWBLoger.h"

namespace {

ns::Ref<ns::Dictionary> accessOptions(const std::string& appKey) {
    return ns::Dictionary::withStringPairs({{accounts::kTencentWeiboAppIdKey, ns::String::make(appKey)}});
}

/// Lets the first of several answers through.
std::function<bool()> firstOnly() {
    // The flag is shared because a std::function may be copied, and each copy must see the same
    // answer as already heard. The atomic exchange gives true to one caller even if two answers
    // come at once on different threads.
    auto heard = std::make_shared<std::atomic<bool>>(false);
    return [heard] { return !heard->exchange(true); };
}

/// Lets go of a reference taken on the account framework's queue on the main thread instead: the delegate or
/// client may belong to a screen the main thread let go of meanwhile, and must not end on the queue.
template <typename T>
void releaseOnMain(std::shared_ptr<T>& ref) {
    if (!ref) return;
    // Moving empties the caller's pointer, so nothing is left for it to drop on the queue. The
    // explicit reset() lets go during the main thread call, not whenever the closure happens to be
    // destroyed.
    ns::performOnMainThread([ref = std::move(ref)]() mutable { ref.reset(); }, false);
}

}  // namespace

ns::Ref<accounts::AccountStore> AppleRequest::accountStore() {
    // Made on first use and kept, so later calls on this object share one store.
    if (!accountStore_) accountStore_ = std::make_shared<accounts::AccountStore>();
    return accountStore_;
}

void AppleRequest::CheckLogin(const ns::Ref<WeiboApiObject>& object) {
    // A null object ends the check without any callback.
    if (!object) return;
    auto store = accountStore();
    auto type = store->accountTypeWithAccountTypeIdentifier(accounts::kAccountTypeIdentifierTencentWeibo);
    auto first = firstOnly();
    // The closure owns the object until the answer comes, while its delegate is looked up weakly
    // only then.
    store->requestAccessToAccountsWithType(type, accessOptions(object->appKey),
                                           [object, first](bool granted, const ns::Ref<ns::Error>& error) {
                                               if (!first()) return;
                                               auto holder = object->authDelegate2.lock();
                                               if (granted) {
                                                   TCWBLOG("Access Tencent Account Success!");
                                                   if (!holder) return;
                                                   // Both fields are set before the callback, so the
                                                   // delegate can read them there. If the delegate is
                                                   // gone, they stay untouched.
                                                   object->realAuthMode = 2;
                                                   object->systemSSOUsable = 1;
                                                   holder->DidAuthFinished(object);
                                                   return;
                                               }
                                               // The two cases differ only in the log line; both go
                                               // on to the same failure report.
                                               if (error && error->code() == accounts::ErrorAccountNotFound) {
                                                   TCWBLOG("tencent account not found");
                                               } else if (!error) {
                                                   TCWBLOG("permission denied");
                                               }
                                               if (!holder) return;
                                               object->realAuthMode = 2;
                                               object->systemSSOUsable = 2;
                                               // The error is null when access was refused without
                                               // a reason, so the delegate must accept null.
                                               holder->DidAuthFailWithError(error);
                                           });
}

void AppleRequest::requestWithURL(const std::string& url, const std::string& httpMethod,
                                  const ns::Ref<ns::Dictionary>& params, const ns::Ref<ns::Data>& pic,
                                  const ns::Ref<WeiboApiObject>& weiboObject,
                                  const std::weak_ptr<TCWBRequestOwner>& weiboApi,
                                  const std::weak_ptr<TCWBRequestDelegate>& delegate) {
    // Held by the closures below, so this object outlives the whole call even if its owner lets go
    // of it.
    auto self = std::static_pointer_cast<AppleRequest>(shared_from_this());
    auto store = accountStore();
    auto type = store->accountTypeWithAccountTypeIdentifier(accounts::kAccountTypeIdentifierTencentWeibo);
    std::string appKey = weiboObject ? weiboObject->appKey : "";
    // Copied now, so the callbacks name this call even if reqNo changes before the answer.
    int number = reqNo;
    // Runs last on each path, after the delegate has heard, since the owner may drop the request
    // in requestDidFinish.
    auto finish = [self, weiboApi] {
        auto owner = weiboApi.lock();
        if (owner) owner->requestDidFinish(self);
        releaseOnMain(owner);
    };
    auto first = firstOnly();
    store->requestAccessToAccountsWithType(
        type, accessOptions(appKey), [=](bool granted, const ns::Ref<ns::Error>& error) {
            if (!first()) return;
            if (!granted) {
                TCWBLOG("[ERROR] An error occurred while asking for user authorization: %@", error);
                // The post must end: report the refusal as a failure of the call.
                auto d = delegate.lock();
                if (d) d->didFailWithError(error, number);
                releaseOnMain(d);
                finish();
                return;
            }
            // Anything but "GET" is sent as POST, yet the picture is added only when the method is
            // exactly "POST".
            auto method = httpMethod == "GET" ? accounts::RequestMethod::GET : accounts::RequestMethod::POST;
            auto request = accounts::SocialRequest::requestForServiceType(accounts::kServiceTypeTencentWeibo, method,
                                                                          ns::URL::withString(url), params);
            if (pic && httpMethod == "POST") request->addMultipartData(pic, "pic", "png", "pic");
            auto list = store->accountsWithAccountType(type);
            // The last account in the list is used. With an empty list the request is still
            // performed, with no account set.
            if (!list.empty()) request->account = list.back();
            request->performRequestWithHandler([=](const ns::Ref<ns::Data>& data,
                                                   const ns::Ref<ns::HTTPURLResponse>& response,
                                                   const ns::Ref<ns::Error>& failure) {
                auto d = delegate.lock();
                // Without a response the status is 0, which falls below 200, so data that came
                // with no response is reported as a failure.
                long status = response ? response->statusCode() : 0;
                if (!data) {
                    TCWBLOG("[DEBUG] An error occurred while posting: %@", failure);
                    if (d) d->didFailWithError(failure, number);
                } else if (status < 200 || status > 299) {
                    TCWBLOG("[DEBUG] Server responded: status code %ld %@", status,
                            accounts::localizedStringForStatusCode(status));
                    // Covers statuses such as 304 or 404, while 204 with data passes. The delegate
                    // gets the error as it came, which need not be set when the server did answer.
                    if (d) d->didFailWithError(failure, number);
                } else if (d) {
                    d->didReceiveRawData(data, number);
                }
                releaseOnMain(d);
                finish();
            });
        });
}
