// An immutable address: the text it was made from, an optional base it is relative to, and its parts
// read after RFC 3986 resolution against that base. Any thread may share one.
//
// Valid text is RFC 3986 URI-reference syntax: a scheme is optional (a relative reference stands on its
// own), every character is ASCII from the URL alphabet ("[" and "]" only around an IP-literal host) and
// every "%" starts a two-digit hex escape. Anything else (a space, non-ASCII, `"<>{}|\^` or back quote,
// a bad escape, the empty text) gives nil.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Object.h"

namespace ns {

class URL : public Object {
  public:
    /// The raw (still escaped) parts of a reference; nullopt for a part that is absent, which differs
    /// from an empty one ("http://h/?" has an empty query).
    struct Components {
        std::optional<std::string> scheme;
        std::optional<std::string> authority;  // userinfo@host:port, as written
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };

    static Ref<URL> withString(std::string_view text);
    /// `text` read relative to `base` (nil base: the same as withString).
    static Ref<URL> withStringRelativeTo(std::string_view text, const Ref<URL>& base);
    /// A "file://" address of an absolute path (a relative one is taken from the working directory);
    /// the path is percent-escaped and an existing directory gets a trailing slash.
    /// An empty path raises NSInvalidArgumentException.
    static Ref<URL> fileURLWithPath(std::string_view path);

    /// The text given, unchanged.
    const std::string& relativeString() const { return relative_; }
    const Ref<URL>& baseURL() const { return base_; }
    /// The resolved text; for a URL without base, the text given.
    const std::string& absoluteString() const { return absolute_; }
    /// This URL when it has no base; otherwise a URL of the absolute string.
    Ref<URL> absoluteURL() const;

    /// The raw parts of the resolved address.
    const Components& resolvedComponents() const { return abs_; }
    // The parts of the resolved address.
    const std::optional<std::string>& scheme() const { return abs_.scheme; }
    /// Without the brackets of an IP-literal; percent-decoded. nullopt without authority or when the
    /// escapes do not decode to UTF-8.
    std::optional<std::string> host() const;
    /// nullopt when absent, empty, or beyond the range of int.
    std::optional<int> port() const;
    std::optional<std::string> user() const;
    /// nullopt without a ":" in the user information.
    std::optional<std::string> password() const;
    /// Percent-decoded, a trailing slash dropped unless the path is "/". "" when the escapes do not
    /// decode to UTF-8.
    std::string path() const;
    /// As written, not decoded.
    const std::optional<std::string>& query() const { return abs_.query; }
    const std::optional<std::string>& fragment() const { return abs_.fragment; }
    /// The relative text after "scheme:", or the whole relative text when it has no scheme.
    std::string resourceSpecifier() const;
    /// The last component of path(): "/" for the root, "" for no path.
    std::string lastPathComponent() const;
    /// The text after the last "." of lastPathComponent(); "" when there is none or the name only starts
    /// with a dot (a hidden file).
    std::string pathExtension() const;
    /// The scheme is "file" in any case.
    bool isFileURL() const;

    /// A URL whose path gains `component` (percent-escaped for a path; "/" inside it separates more
    /// components) after one "/". Keeps the base, query and fragment. nil when the component is not UTF-8.
    Ref<URL> URLByAppendingPathComponent(std::string_view component) const;

    /// The reference parsed into raw parts; nullopt for invalid text.
    static std::optional<Components> parse(std::string_view text);
    /// RFC 3986 section 5.2: the target of `ref` against an absolute base.
    static Components resolve(const Components& ref, const Components& base);
    /// Section 5.3, keeping the result readable again as the same parts.
    static std::string recompose(const Components& c);
    /// Section 5.2.4.
    static std::string removeDotSegments(std::string_view path);

    std::string className() const override { return "NSURL"; }
    std::string description() const override { return absolute_; }
    /// The same text relative to equal bases (or both without one).
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;

    /// Use the factories: they check the text.
    URL(std::string text, Components rel, Ref<URL> base);

  private:
    std::string relative_;
    Ref<URL> base_;
    Components rel_;
    Components abs_;
    std::string absolute_;
};

}  // namespace ns
