// What the paged lists of the directory screens share: reading records of a server answer without
// trusting their shape, the page counter of one list, and telling a request that a newer one on the
// same slot replaced from a real failure. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"
#include "platform/ui/Label.h"

class ZRHTTPRequest;

namespace screens {

/// The array under the key of a dictionary answer, or nil when the answer or the value has another shape.
ns::Ref<ns::Array> arrayIn(const ns::Id& answer, std::string_view key);
/// The element as a record; an element that is no dictionary reads as a record without fields.
ns::Ref<ns::Dictionary> recordAt(const ns::Ref<ns::Array>& list, std::size_t index);
/// The answer (or a record that may be nil) as a record; any other shape reads as a record without
/// fields, so that its fields read as missing through the dictionary's typed readers.
ns::Ref<ns::Dictionary> recordOf(const ns::Id& answer);
/// A record's time in whole seconds since 1970 (a number or numeric text; anything else is 0), shown
/// to the minute in the default time zone as "yyyy-MM-dd HH:mm". The seconds' digits are read back
/// with "800" after them as milliseconds, saturating when they grow too large.
std::string minuteText(const ns::Id& seconds);

/// Adds the page's records to the shown list, after emptying it when `replace` (a first page, a
/// refresh). An element that is no dictionary goes in as a record without fields, so that the rows
/// keep their places. Returns how many records the page held (a missing page holds none).
std::size_t appendPage(ns::MutableArray& shown, const ns::Ref<ns::Array>& page, bool replace);

/// The prompt an empty list shows in its table's place: the frame given, a clear background, centred
/// text in the system font of 15 points and grey 128, hidden until the list turns out empty. Added to
/// `parent`; the caller sets the text.
ns::Ref<ui::Label> addEmptyListPrompt(ui::View& parent, const cg::Rect& frame);

/// True when the request ended because a newer request on the same slot cancelled it: such an end
/// changes nothing on the screen (the replacement reports for both).
bool wasReplaced(const ns::Ref<ZRHTTPRequest>& request);

/// What a list's pages are asked for besides their number: pages of one filter follow each other
/// under the same rows; pages of two never share a list.
struct ListFilter {
    long type = 0;
    long category = 0;
    long province = 0;
    std::string title;
    bool operator==(const ListFilter&) const = default;
};

/// The page counter of one list: page 1 restarts and replaces whatever is in flight; next() asks for
/// one page at a time and only while more exist; a failed page puts the counter back; a later page
/// without records ends paging and puts the counter back. Whether more pages exist is each list's
/// own rule (setHasMore); a list that keeps its own rules for ending and failing uses advance() and
/// settle().
///
/// A list that restarts with its filter also knows whose rows it holds: when the first page of
/// another filter fails, the rows stay but paging stops until a first page comes, since a next page
/// would ask the new filter and put its rows under the old filter's.
class PageCursor {
  public:
    long page() const { return page_; }
    bool inFlight() const { return inFlight_; }
    bool hasMore() const { return more_; }
    void setHasMore(bool more) { more_ = more; }

    /// Page 1 again (a new filter, a refresh). Returns the page to ask for.
    long restart();
    /// Page 1 of the filter; its answer makes the rows held that filter's.
    long restart(const ListFilter& filter);
    /// Whether the rows held came with the filter (a list that never restarted with one holds none).
    bool holds(const ListFilter& filter) const { return held_ == filter; }
    /// The filter of the rows held, when known: what their next pages ask for.
    const std::optional<ListFilter>& heldFilter() const { return held_; }
    /// The rows are gone (emptied by the screen): nothing is held and nothing pages on.
    void forget();
    /// The next page, when another exists and no page of this list is in flight; nullopt otherwise.
    std::optional<long> next();
    /// The next page without those conditions, for a list whose screen keeps them itself.
    long advance();
    /// The page asked for came back with `records` records (page 1 replaces, later pages append;
    /// an empty later page ends paging and keeps what is shown).
    void finished(std::size_t records);
    /// The page asked for failed: the counter goes back to what it was.
    void failed();
    /// The page asked for ended, and the counter stays on it whatever it held.
    void settle();

  private:
    /// The first page asked with a filter has ended: its answer makes its filter the held one; its
    /// failure stops paging when the rows held are another filter's.
    void firstPageEnded(bool answered);

    long page_ = 1;
    long before_ = 1;
    bool inFlight_ = false;
    bool more_ = false;
    std::optional<ListFilter> asked_;  // the filter of a first page in flight
    std::optional<ListFilter> held_;
};

}  // namespace screens
