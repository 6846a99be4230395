// A peer app on the same device, for tests of the app-to-app exchanges: it is opened by address
// (the test routes its scheme to open()), reads and writes the shared pasteboards straight from their
// files (the format of docs/pasteboards.md, read with libplist, not with the system's own code), and
// calls the app back through the opener the test gives it. What it does when opened is the test's
// handler. Runs on the thread that opens it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

/// One value of a pasteboard item or record: text, or bytes.
struct PeerValue {
    bool isText = false;
    std::string bytes;

    static PeerValue text(std::string t) { return {true, std::move(t)}; }
    static PeerValue data(std::string b) { return {false, std::move(b)}; }
    bool operator==(const PeerValue&) const = default;
};

/// A pasteboard item (type -> value), or one record of an exchange (key -> value).
using PeerItem = std::map<std::string, PeerValue>;

class PeerApp {
  public:
    /// Given the peer and the address it was opened with; answers whether it took the address.
    using Handler = std::function<bool(PeerApp& peer, const std::string& url)>;

    PeerApp(std::string scheme, std::string pasteboardDirectory);

    const std::string& scheme() const { return scheme_; }
    void setHandler(Handler handler);
    /// How the peer opens addresses (the system's openURL, given by the test).
    void setOpener(std::function<bool(const std::string& url)> opener);

    /// The system hands the peer an address of its scheme.
    bool open(const std::string& url);
    std::vector<std::string> openedURLs() const;
    /// Opens an address (the app's own, to call it back). False without an opener.
    bool openURL(const std::string& url);

    /// The items of a pasteboard; nullopt when it does not exist or its file is not a pasteboard.
    /// Values other than text and data are left out.
    std::optional<std::vector<PeerItem>> readPasteboard(const std::string& name) const;
    /// Replaces a pasteboard's items (making it when missing), its change count one up.
    bool writePasteboard(const std::string& name, const std::vector<PeerItem>& items, bool persistent = true);
    /// The file of a pasteboard by the naming rule (names up to 200 file characters).
    std::string pasteboardPath(const std::string& name) const;

    /// A property list (XML or binary) of a dictionary of dictionaries (id -> record); nullopt when
    /// the bytes are not one. Values other than text and data are left out.
    static std::optional<std::map<std::string, PeerItem>> decodeRecords(const std::string& plist);
    /// The binary property list of a dictionary of dictionaries.
    static std::string encodeRecords(const std::map<std::string, PeerItem>& records);

  private:
    std::string scheme_;
    std::string directory_;
    mutable std::mutex mutex_;
    Handler handler_;
    std::function<bool(const std::string&)> opener_;
    std::vector<std::string> opened_;
};

}  // namespace fakes
