/*
 * Reads records out of loosely shaped answers and keeps the page counter of a list. A request
 * begins with restart(), next() or advance(), which mark a page in flight and remember where to
 * fall back. It must end in finished(), settle() or failed(), since next() gives nothing while the
 * mark is set. A filter is only asked for at first and becomes the held one when its first page is
 * answered.
 */
#include "screens/common/ListPaging.h"

#include <algorithm>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestError.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Date.h"
#include "platform/ns/DateFormatter.h"
#include "platform/ns/Error.h"
#include "platform/ns/String.h"
#include "platform/ui/graphics/Font.h"

namespace screens {

ns::Ref<ns::Array> arrayIn(const ns::Id& answer, std::string_view key) {
    auto dictionary = ns::asRef<ns::Dictionary>(answer);
    return dictionary ? ns::asRef<ns::Array>(dictionary->objectForStringKey(key)) : nullptr;
}

// A missing list gives an empty record too, so callers need no null check.
ns::Ref<ns::Dictionary> recordAt(const ns::Ref<ns::Array>& list, std::size_t index) {
    return recordOf(list ? list->objectAtIndexOrNil(index) : nullptr);
}

ns::Ref<ns::Dictionary> recordOf(const ns::Id& answer) {
    auto record = ns::asRef<ns::Dictionary>(answer);
    return record ? record : ns::Dictionary::dictionary();
}

std::string minuteText(const ns::Id& seconds) {
    const long long whole = ns::longLongValue(seconds);
    // The digits are joined as text, not added: 60 becomes "60800", read as 60800 milliseconds or
    // 60.8 seconds, which still shows as the same minute.
    const long long millis = ns::longLongValue(std::to_string(whole) + "800");
    // One formatter for every row (made on first use; it follows the default time zone as it changes).
    static thread_local const ns::Ref<ns::DateFormatter> formatter = [] {
        auto f = ns::DateFormatter::make();
        f->setDateFormat("yyyy-MM-dd HH:mm");
        return f;
    }();
    return formatter->stringFromDate(*ns::Date::dateWithTimeIntervalSince1970(double(millis) / 1000.0));
}

std::size_t appendPage(ns::MutableArray& shown, const ns::Ref<ns::Array>& page, bool replace) {
    if (replace) shown.removeAllObjects();
    const std::size_t count = page ? page->count() : 0;
    for (std::size_t i = 0; i < count; ++i) shown.addObject(recordAt(page, i));
    return count;
}

ns::Ref<ui::Label> addEmptyListPrompt(ui::View& parent, const cg::Rect& frame) {
    auto prompt = ui::makeView<ui::Label>(frame);
    prompt->setBackgroundColor(ui::Color::clearColor());
    prompt->setHidden(true);
    prompt->setFont(ui::Font::systemFontOfSize(15));
    prompt->setTextColor(ui::Color::colorWithRed(128 / 255.0, 128 / 255.0, 128 / 255.0, 1));
    prompt->setTextAlignment(ui::TextAlignment::Center);
    parent.addSubview(prompt);
    return prompt;
}

bool wasReplaced(const ns::Ref<ZRHTTPRequest>& request) {
    auto error = request ? request->error() : nullptr;
    // The domain is compared as well as the code, because error codes are only unique within their
    // domain.
    return error && error->domain() == kZRHTTPRequestErrorDomain && error->code() == ZRRequestCancelledErrorType;
}

long PageCursor::restart() {
    asked_.reset();
    // With page 3 shown and nothing in flight, a failed refresh returns to 3. If page 4 was still
    // in flight, before_ is already 3 and is kept, since page 4 never arrived.
    if (!inFlight_) before_ = page_;
    page_ = 1;
    inFlight_ = true;
    return page_;
}

long PageCursor::restart(const ListFilter& filter) {
    const long page = restart();
    // Has to follow restart(), which clears asked_.
    asked_ = filter;
    return page;
}

void PageCursor::forget() {
    held_.reset();
    more_ = false;
}

void PageCursor::firstPageEnded(bool answered) {
    // Later pages and restarts without a filter have nothing in asked_, so they leave the held
    // filter alone.
    if (!asked_) return;
    if (answered) {
        held_ = asked_;
    } else if (held_ != asked_) {
        more_ = false;
    }
    asked_.reset();
}

std::optional<long> PageCursor::next() {
    if (inFlight_ || !more_) return std::nullopt;
    return advance();
}

long PageCursor::advance() {
    before_ = page_;
    ++page_;
    inFlight_ = true;
    return page_;
}

void PageCursor::finished(std::size_t records) {
    inFlight_ = false;
    firstPageEnded(true);
    // If page 3 comes back empty, the counter returns to 2 and paging ends. An empty first page
    // leaves more_ to the list's own rule.
    if (records == 0 && page_ > 1) {
        more_ = false;
        page_ = before_;
    }
}

void PageCursor::settle() {
    inFlight_ = false;
    firstPageEnded(true);
}

void PageCursor::failed() {
    inFlight_ = false;
    firstPageEnded(false);
    page_ = before_;
    // A list that asks without waiting may see the page before fail too: it goes back one more.
    before_ = std::max(1L, page_ - 1);
}

}  // namespace screens
