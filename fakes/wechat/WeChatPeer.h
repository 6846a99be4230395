// The chat app as a peer on the same device, for tests and the demo. It answers the addresses
// "weixin://…" and "wechat://" (each switchable: not installed, installed without the message
// interface, installed), reads the records the app leaves (general pasteboard above system version
// 6.9, else "wechat_data" and "wechat_file"), checks them strictly (text types, decimal numbers,
// "sdkver", the size limits) and keeps what arrived; then it leaves its answer (command 2020) under the
// app id and opens the app's own address. It also starts requests of its own and leaves hostile
// records. It reads the pasteboard files with libplist, never with the app's own code. Runs on the
// thread that opens it (the main thread).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/peer/PeerApp.h"

namespace fakes {

class WeChatPeer {
  public:
    enum class Installation { NotInstalled, WithoutApi, Installed };
    /// Where records travel: the general pasteboard (system version above 6.9) or the named ones.
    enum class Route { General, Named };
    enum class Hostile {
        WrongTypes,    // a 1010 record with numbers and data where text belongs
        BrokenText,    // a 2020 record whose account is not UTF-8
        ArrayRoot,     // "content" is a property list whose root is an array
        GarbageBytes,  // "content" is bytes that are no property list
        DamagedFile,   // the pasteboard file itself is not a property list
    };

    /// One address the app opened, and the record found for it.
    struct Arrival {
        std::string url;
        std::string appId;
        bool accepted = false;
        std::string problem;  // why the record was refused
        PeerItem record;      // text and data values as they arrived
        std::optional<std::string> fileData;

        std::string text(const std::string& key) const;
    };

    /// (scheme, handler) adds a handler; (scheme, empty) removes it (ui::Application's registry).
    using Registrar = std::function<void(const std::string& scheme, std::function<bool(const std::string&)> handler)>;

    explicit WeChatPeer(std::string pasteboardDirectory);
    // Its handlers refer to it.
    WeChatPeer(const WeChatPeer&) = delete;
    WeChatPeer& operator=(const WeChatPeer&) = delete;

    void setRegistrar(Registrar registrar);
    /// Adds or removes the scheme handlers to match.
    void setInstallation(Installation installation);
    /// How the peer opens the app's address (the system's openURL).
    void setOpener(std::function<bool(const std::string&)> opener);
    void setRoute(Route route);
    /// One line per arrival (the demo prints them).
    void setLog(std::function<void(const std::string&)> log);
    /// The result of the answer to a sent message (0 sent, -2 cancelled, or any code); nullopt: no answer.
    void setAnswer(std::optional<int> result);
    /// The conversation account the peer's records carry; empty: none.
    void setAccount(std::string account);

    /// Leaves {"version": version} on "wechat_sdk_infomation".
    bool publishSDKVersion(const std::string& version);
    std::vector<Arrival> arrivals() const;
    /// The entries of "wechat_register" (app id -> entry); nullopt when it is missing or damaged.
    std::optional<std::map<std::string, PeerItem>> registeredApps() const;

    /// Leaves a record of its own (command, "returnFromApp" "0", "result" "1", "sdkver", the account,
    /// plus extra) under the app id and opens "<app id>://platformId=wechat".
    bool startRequest(const std::string& appId, unsigned command, const PeerItem& extra = {});
    /// Leaves a hostile record for the app id (nothing is opened).
    bool leaveHostileRecord(const std::string& appId, Hostile hostile);
    /// Leaves a record as given (and, on the named route, the file data) without opening anything.
    bool leaveRecord(const std::string& appId, const PeerItem& record, const std::string& fileData = "");
    bool openApp(const std::string& appId);

    PeerApp& peer() { return weixin_; }

  private:
    bool open(const std::string& url);
    Arrival receive(const std::string& url, const std::string& appId, bool response);
    bool writeContent(const std::string& pasteboard, const std::string& bytes);

    PeerApp weixin_;
    Registrar registrar_;
    Installation installation_ = Installation::NotInstalled;
    Route route_ = Route::General;
    std::function<void(const std::string&)> log_;
    std::optional<int> answer_ = 0;
    std::string account_ = "wxid_peer";
    std::vector<Arrival> arrivals_;
};

}  // namespace fakes
