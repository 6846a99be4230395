// What the paged lists of the directory screens share: reading records of a server answer without
// trusting their shape, the page counter of one list, and telling a request that a newer one on the
// same slot replaced from a real failure. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"

class ZRHTTPRequest;

namespace screens {

/// The array under the key of a dictionary answer, or nil when the answer or the value has another shape.
ns::Ref<ns::Array> arrayIn(const ns::Id& answer, std::string_view key);
/// The element as a record; an element that is no dictionary reads as a record without fields.
ns::Ref<ns::Dictionary> recordAt(const ns::Ref<ns::Array>& list, std::size_t index);
/// A text field: a string's text; a missing field, null or another type is "".
std::string textField(const ns::Ref<ns::Dictionary>& record, std::string_view key);
/// A text field that may be missing (nullopt) as opposed to empty.
std::optional<std::string> optionalText(const ns::Ref<ns::Dictionary>& record, std::string_view key);
/// A number field: numbers and numeric text ("1" is 1); anything else is 0.
long longField(const ns::Ref<ns::Dictionary>& record, std::string_view key);

/// True when the request ended because a newer request on the same slot cancelled it: such an end
/// changes nothing on the screen (the replacement reports for both).
bool wasReplaced(const ns::Ref<ZRHTTPRequest>& request);

/// The page counter of one list: one page request at a time; page 1 restarts and replaces whatever
/// is in flight; a failed page puts the counter back; a later page without records ends paging.
class PageCursor {
  public:
    long page() const { return page_; }
    bool inFlight() const { return inFlight_; }
    bool hasMore() const { return more_; }
    void setHasMore(bool more) { more_ = more; }

    /// Page 1 again (a new filter, a refresh). Returns the page to ask for.
    long restart();
    /// The next page, when another exists and no page of this list is in flight; nullopt otherwise.
    std::optional<long> next();
    /// The page asked for came back with `records` records (page 1 replaces, later pages append;
    /// an empty later page ends paging and keeps what is shown).
    void finished(std::size_t records);
    /// The page asked for failed: the counter goes back to what it was.
    void failed();

  private:
    long page_ = 1;
    long before_ = 1;
    bool inFlight_ = false;
    bool more_ = false;
};

}  // namespace screens
