/*
 * Builds and sends the app's GET and form POST requests and routes each outcome to the caller's
 * callbacks. The GET, the statistics GETs and the form request sit in separate slots, so a new
 * form cancels the previous form but leaves a running GET alone. The POST overloads hand startForm
 * a function that fills the form; startForm creates, fills, wires and starts the request. The
 * network indicator goes on when a wired request starts and off in its end block or in cancel. The
 * slots have no lock, hence the main-thread assertions.
 */
#include "app/core/FatherModel.h"

#include "app/core/AppConfiguration.h"
#include "net/ZRDownloadCache.h"
#include "platform/ns/Array.h"
#include "platform/ns/Number.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"
#include "platform/ns/ThreadContract.h"
#include "platform/ns/URL.h"
#include "platform/ui/system/Application.h"

namespace {

void setActivity(bool on) { ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(on); }

// The engine's blocks take no arguments: each hands the callback its request, held weakly so that the
// request and its block do not keep each other alive.
template <class R>
void wire(const ns::Ref<R>& request, FatherModel::Callback success, FatherModel::Callback failure) {
    std::weak_ptr<R> weak = request;
    request->setCompletionBlock([weak, success = std::move(success)] {
        // The indicator goes off first, whether or not a callback was given. The strong reference
        // locked next keeps the request alive while the callback reads its answer.
        setActivity(false);
        if (auto r = weak.lock(); r && success) success(r);
    });
    request->setFailedBlock([weak, failure = std::move(failure)] {
        setActivity(false);
        if (auto r = weak.lock(); r && failure) failure(r);
    });
}

}  // namespace

FatherModel::FatherModel() { ZRHTTPRequest::setDefaultCache(ZRDownloadCache::sharedCache()); }

// Since cancel asserts the main thread, a model has to be destroyed there too.
FatherModel::~FatherModel() { cancel(); }

std::string FatherModel::statisticsURL() const {
    return AppConfiguration::shared().statisticsURL + "/app/statevent.do";
}

bool FatherModel::answeredWithFailure(const ns::Ref<ZRHTTPRequest>& request) {
    // A null request gives false, and so does a status of 399; 400 and 404 give true.
    return request && request->responseStatusCode() >= 400;
}

void FatherModel::get(const std::string& urlString, Callback success, Callback failure) {
    NS_ASSERT_MAIN_THREAD("FatherModel");
    auto url = ns::URL::withString(urlString);
    // One GET per model: the one in flight ends in its failure callback as cancelled.
    if (request_) request_->cancel();
    request_ = ZRHTTPRequest::requestWithURL(url);
    request_->setTimeOutSeconds(kTimeOutSeconds);
    // The blocks are set before the start, so that a request which ends early still finds them.
    wire(request_, std::move(success), std::move(failure));
    request_->startAsynchronous();
    setActivity(true);
}

void FatherModel::getDetached(const std::string& urlString) {
    NS_ASSERT_MAIN_THREAD("FatherModel");
    // Finished requests are dropped on the next call, not when they end, which keeps the list from
    // growing with every event sent.
    std::erase_if(detached_, [](const ns::Ref<ZRHTTPRequest>& r) { return r->isFinished(); });
    auto request = ZRHTTPRequest::requestWithURL(ns::URL::withString(urlString));
    request->setTimeOutSeconds(kTimeOutSeconds);
    // There is no wire call here: the request has no blocks and leaves the indicator alone. The
    // list keeps it reachable for cancel.
    request->startAsynchronous();
    detached_.push_back(request);
}

std::string FatherModel::escape(const std::string& text) {
    return ns::escapeWithLegalCharacters(text, "", "!*\u2019();:@&=+$,/?%#[]", ns::UTF8StringEncoding).value_or("");
}

std::string FatherModel::getUrlStringWithParam(const std::string& base, const ns::Ref<ns::Dictionary>& params) const {
    std::string text = base + "?";
    if (params) {
        // Each entry adds its own trailing "&", so the text ends in "&" whenever an entry was
        // written, and in "?" when params is null or empty.
        params->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
            const std::string* k = ns::asString(key);
            std::string name = k ? *k : ns::description(key);
            if (const std::string* s = ns::asString(value)) {
                // The value "a&b" becomes "a%26b" here, so its "&" cannot be read as the start of
                // another entry. The name is not escaped at this step.
                text += name + "=" + escape(*s) + "&";
            } else if (auto n = ns::as<ns::Number>(value)) {
                text += name + "=" + n->stringValue() + "&";
            } else if (auto a = ns::as<ns::Array>(value)) {
                std::string joined;
                for (std::size_t i = 0; i < a->count(); ++i) {
                    // The comma goes before each element but the first: three elements 1, 2, 3
                    // give "1,2,3", and an empty array gives "name=&".
                    if (i) joined += ",";
                    joined += ns::description(a->objectAtIndex(i));
                }
                text += name + "=" + joined + "&";
            }
        });
    }
    // The statistics server takes each value escaped once; everything else is escaped again whole.
    if (base == statisticsURL()) return text;
    // The second pass turns the "%" of the first into "%25": "a&b" leaves here as "a%2526b", while
    // the statistics address returned "a%26b" above. If escaping fails, the text goes out as
    // built.
    return ns::stringByAddingPercentEscapesUsingEncoding(text, ns::UTF8StringEncoding).value_or(text);
}

void FatherModel::cancel() {
    NS_ASSERT_MAIN_THREAD("FatherModel");
    if (queue_) queue_->cancelAllOperations();
    // Delegates and blocks are cleared before the cancel, unlike the plain cancel in get and
    // startForm, which lets the failure callback run.
    if (request_) request_->clearDelegatesAndCancel();
    if (formDataRequest_) formDataRequest_->clearDelegatesAndCancel();
    for (auto& r : detached_) r->clearDelegatesAndCancel();
    detached_.clear();
    request_ = nullptr;
    formDataRequest_ = nullptr;
    // The blocks that normally switch the indicator off do not run after this kind of cancel, so
    // it is done here.
    setActivity(false);
}

void FatherModel::startForm(const std::string& urlString, const std::function<void(ZRFormDataRequest&)>& fill,
                            Callback success, Callback failure) {
    NS_ASSERT_MAIN_THREAD("FatherModel");
    if (formDataRequest_) formDataRequest_->cancel();
    // Escapes already in the address survive: "%" is left as it is.
    auto escaped = ns::escapeWithLegalCharacters(urlString, "%", "", ns::UTF8StringEncoding).value_or(urlString);
    formDataRequest_ = ZRFormDataRequest::requestWithURL(ns::URL::withString(escaped));
    // fill runs here, before startForm returns, and is not kept. That is why the post overloads
    // may capture their parameters by reference.
    fill(*formDataRequest_);
    wire(formDataRequest_, std::move(success), std::move(failure));
    formDataRequest_->startAsynchronous();
    setActivity(true);
}

namespace {

void addValues(ZRFormDataRequest& form, const ns::Ref<ns::Dictionary>& params) {
    if (!params) return;
    params->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
        const std::string* k = ns::asString(key);
        // A key that is not a string is passed on as a missing name, rather than as its
        // description as in getUrlStringWithParam.
        form.setPostValue(value, k ? std::optional<std::string>(*k) : std::nullopt);
    });
}

}  // namespace

void FatherModel::post(const std::string& urlString, const ns::Ref<ns::Dictionary>& params, Callback success,
                       Callback failure) {
    startForm(
        urlString, [&](ZRFormDataRequest& f) { addValues(f, params); }, std::move(success), std::move(failure));
}

void FatherModel::post(const std::string& urlString, const ns::Ref<ns::Data>& data,
                       const ns::Ref<ns::Dictionary>& extraParams, Callback success, Callback failure) {
    startForm(
        urlString,
        [&](ZRFormDataRequest& f) {
            addValues(f, extraParams);
            // The extra fields are added first, then the data as one file part.
            f.addData(data, std::string("avatar.jpg"), std::string("image/jpeg"), "filename");
        },
        std::move(success), std::move(failure));
}

void FatherModel::post(const std::string& urlString, const std::string& dataString, Callback success,
                       Callback failure) {
    // The text travels as the bytes of the file part made by the overload above, with no extra
    // fields.
    post(urlString, ns::Data::withString(dataString), nullptr, std::move(success), std::move(failure));
}

void FatherModel::post(const std::string& urlString, const std::vector<ns::Ref<ns::Data>>& dataArray,
                       const ns::Ref<ns::Dictionary>& extraParams, Callback success, Callback failure) {
    startForm(
        urlString,
        [&](ZRFormDataRequest& f) {
            addValues(f, extraParams);
            // Every part has the same file name and the same field name; the brackets mark the
            // field as a list. An empty array sends the extra fields alone.
            for (const auto& d : dataArray)
                f.addData(d, std::string("ImageFromiPhone.jpg"), std::string("image/jpeg"), "filename[]");
        },
        std::move(success), std::move(failure));
}
