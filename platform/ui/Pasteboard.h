// Pasteboards shared between this app and the peer apps on the same device: the general one and
// named ones, each holding items (one dictionary of type -> value per item). Every pasteboard is a
// property-list file in the sandbox (see docs/pasteboards.md for its format), read afresh on every
// access and written atomically on every change, so that a peer app reads what this app wrote and
// the other way round. Named pasteboards that are not persistent disappear when the app terminates.
// Main thread in the program; a process-wide lock guards each file's read-modify-write.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"
#include "platform/ui/graphics/Image.h"

namespace ui {

/// The name of the general pasteboard (a named pasteboard opened with this name is the general one).
inline constexpr const char* kGeneralPasteboardName = "general";
/// Types that the string, image and URL conveniences use.
inline constexpr const char* kPasteboardTypeUTF8PlainText = "public.utf8-plain-text";
inline constexpr const char* kPasteboardTypePNG = "public.png";
inline constexpr const char* kPasteboardTypeJPEG = "public.jpeg";

class Pasteboard final : public ns::Object {
  public:
    std::string className() const override { return "UIPasteboard"; }

    static ns::Ref<Pasteboard> generalPasteboard();
    /// The named pasteboard; a missing one is made (empty, not persistent) with create, else nil.
    /// An empty name gives nil.
    static ns::Ref<Pasteboard> pasteboardWithName(const std::string& name, bool create);
    /// Removes the pasteboard and its items; the general pasteboard is only emptied.
    static void removePasteboardWithName(const std::string& name);
    /// The folder of the pasteboard files: "Library/Pasteboards" in the app home.
    static std::string storeDirectory();
    /// The file that holds a pasteboard (the name percent-escaped into a file name).
    static std::string pathForName(const std::string& name);
    /// Removes the named pasteboards that are not persistent (done when the app terminates).
    static void removeTransientPasteboards();

    const std::string& name() const { return name_; }
    bool isPersistent() const;
    /// The general pasteboard is always persistent.
    void setPersistent(bool persistent);
    /// Goes up by one with every change of the items.
    long changeCount() const;

    std::size_t numberOfItems() const;
    /// The types of the first item, in the order they were written.
    std::vector<std::string> pasteboardTypes() const;
    /// Whether the first item holds any of the types.
    bool containsPasteboardTypes(const std::vector<std::string>& types) const;
    /// The first item's value for the type: data as it is, a string as its UTF-8 bytes, else nil.
    ns::Ref<ns::Data> dataForPasteboardType(const std::string& type) const;
    /// The first item's value for the type as stored (string, data, number, date, array, dictionary).
    ns::Id valueForPasteboardType(const std::string& type) const;
    /// Replaces every item by one item holding the data under the type. Nil data changes nothing.
    void setData(const ns::Ref<ns::Data>& data, const std::string& type);
    /// Replaces every item by one item holding the value; a value that is not a property-list type
    /// (or nil) changes nothing and is logged.
    void setValue(const ns::Id& value, const std::string& type);

    /// Every item as a dictionary of type -> value.
    ns::Ref<ns::Array> items() const;
    /// Replaces the items. Entries that are not dictionaries, keys that are not strings and values
    /// that cannot be stored are left out with a log line; images are stored as PNG data.
    void setItems(const ns::Ref<ns::Array>& items);
    void addItems(const ns::Ref<ns::Array>& items);

    /// The first item's text, if it holds one.
    std::optional<std::string> string() const;
    /// Replaces every item by one text item.
    void setString(const std::string& text);
    /// The text of every item that holds one, in item order.
    std::vector<std::string> strings() const;
    void setStrings(const std::vector<std::string>& texts);
    /// The first item's picture (PNG or JPEG data), else nil.
    ns::Ref<Image> image() const;
    void setImage(const ns::Ref<Image>& image);

    explicit Pasteboard(std::string name) : name_(std::move(name)) {}

  private:
    std::string name_;
};

}  // namespace ui
