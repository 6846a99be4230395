/*
 * Simulates the chat app's end of a record exchange over pasteboards. An incoming address reaches
 * open(), which takes the app id from it and lets receive() fetch that app's record, check its
 * types and apply the field rules; the outcome is stored in arrivals_ and may trigger an answer.
 * Outgoing records, whether answers or requests from startRequest(), go through leaveRecord() and
 * then openApp(), in that order, because the address carries no record. route_ decides for both
 * directions whether the general pasteboard or the named ones are used, so it must be set before
 * either side writes.
 */
#include "fakes/wechat/WeChatPeer.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "fakes/peer/Plist.h"

namespace fakes {
namespace {

constexpr const char* kGeneral = "general";
constexpr const char* kData = "wechat_data";
constexpr const char* kFile = "wechat_file";
constexpr const char* kContent = "content";

// The length is passed on because binary lists contain zero bytes. libplist owns the buffer until
// plist_to_bin_free; a failed conversion gives an empty string.
std::string toBinary(plist_t node) {
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    if (!bin) return {};
    std::string out(bin, length);
    plist_to_bin_free(bin);
    return out;
}

// UTF-16 units of UTF-8 text, as the chat app counts characters.
std::size_t utf16Units(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // Continuation bytes are skipped, so each character counts once at its lead byte. Lead
        // bytes from 0xf0 start characters outside the basic plane, which take two units: "é"
        // followed by an emoji counts 3.
        if ((c & 0xc0) == 0x80) continue;
        n += c >= 0xf0 ? 2 : 1;
    }
    return n;
}

// One leading minus is allowed, but "-" alone and the empty string are refused. The length is not
// limited, so a passing value may still be too large for a long.
bool decimal(const std::string& s) {
    std::size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Numbers such as command, result and scene are listed here because they travel as text. A plist
// integer under one of these keys is a type error.
const std::set<std::string> kTextKeys = {
    "command",      "returnFromApp",       "result",       "account",    "sdkver",   "scene",
    "title",        "description",         "mediaTagName", "objectType", "mediaUrl", "mediaLowBandUrl",
    "mediaDataUrl", "mediaLowBandDataUrl", "extInfo",      "fileExt",    "openID",   "scope",
    "state"};
const std::set<std::string> kDataKeys = {"thumbData", "fileData"};

// Why the chat app would refuse the record; empty when it takes it. Fills item with its values.
std::string check(plist_t record, PeerItem& item) {
    if (!record || plist_get_node_type(record) != PLIST_DICT) return "the record is not a dictionary";
    std::string problem;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(record, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(record, it, &key, &value);
        if (!key) break;
        // Copied at once so that the allocated key can be freed here, ahead of the branches below.
        const std::string k = key;
        std::free(key);
        const auto type = plist_get_node_type(value);
        if (kTextKeys.count(k) && type == PLIST_STRING) {
            char* s = nullptr;
            plist_get_string_val(value, &s);
            item[k] = PeerValue::text(s ? s : "");
            std::free(s);
        } else if (kDataKeys.count(k) && type == PLIST_DATA) {
            char* d = nullptr;
            uint64_t n = 0;
            plist_get_data_val(value, &d, &n);
            item[k] = PeerValue::data(d ? std::string(d, n) : "");
            std::free(d);
        } else if (problem.empty()) {
            problem = "\"" + k + "\" has the wrong type or is unknown";
        }
    }
    std::free(it);
    return problem;
}

struct Limit {
    const char* key;
    std::size_t max;
};
// Maximums in UTF-16 units, applied to command 1010 alone. A title of 512 Chinese characters takes
// 1,536 bytes of UTF-8 and still fits.
constexpr Limit kTextLimits[] = {{"title", 512},
                                 {"description", 1024},
                                 {"mediaTagName", 64},
                                 {"mediaUrl", 10240},
                                 {"mediaLowBandUrl", 10240},
                                 {"mediaDataUrl", 10240},
                                 {"mediaLowBandDataUrl", 10240},
                                 {"extInfo", 2048},
                                 {"fileExt", 64}};

// Applies the rules to a record whose types check() has already accepted and returns the first
// violation, or an empty string. File data is passed in separately because it may come from the
// record or from its own pasteboard; the same limit then holds for both routes.
std::string checkFields(const PeerItem& r, const std::optional<std::string>& fileData, bool response) {
    auto has = [&](const char* k) { return r.count(k) > 0; };
    auto text = [&](const char* k) { return has(k) ? r.at(k).bytes : std::string(); };
    for (const char* k : {"command", "returnFromApp", "result", "sdkver"})
        if (!has(k)) return std::string("\"") + k + "\" is missing";
    // scene and objectType may be absent at this point. Whether they are required depends on the
    // command and is settled further down.
    for (const char* k : {"command", "returnFromApp", "result", "scene", "objectType"})
        if (has(k) && !decimal(text(k))) return std::string("\"") + k + "\" is not decimal text";
    if (text("sdkver") != "1.4.2") return "\"sdkver\" is " + text("sdkver");
    // This field tells the direction: "1" marks an answer to an earlier request, "0" a new one. It
    // has to match the sendresp or sendreq part of the address.
    if (text("returnFromApp") != (response ? "1" : "0")) return "\"returnFromApp\" is " + text("returnFromApp");
    const std::string command = text("command");
    // The permitted commands differ by direction: 2020 is accepted as a response only, 2000 and
    // 2040 as requests only.
    const std::set<std::string> allowed = response ? std::set<std::string>{"1010", "1020", "1070", "2020"}
                                                   : std::set<std::string>{"1010", "1020", "2000", "2040"};
    if (!allowed.count(command)) return "command " + command + " is not expected here";
    if (!response && (command == "1010" || command == "1020") && !has("scene")) return "\"scene\" is missing";
    if (command == "1020") {
        // For command 1020 the title holds the message text, so it gets this wider range and not
        // the 512 units in kTextLimits.
        const std::size_t n = utf16Units(text("title"));
        if (n < 1 || n > 10240) return "the text has " + std::to_string(n) + " characters";
    }
    if (command == "1010") {
        // A missing objectType becomes 0 and fails the range test. An oversized number does too,
        // because strtol stops at the largest long.
        const long type = has("objectType") ? std::strtol(text("objectType").c_str(), nullptr, 10) : 0;
        if (type < 2 || type > 8) return "\"objectType\" is missing or outside 2 to 8";
        for (const auto& l : kTextLimits)
            if (utf16Units(text(l.key)) > l.max) return std::string("\"") + l.key + "\" is over its limit";
        // Counted in bytes, unlike the text limits. Exactly 32,768 bytes still pass, and so do
        // exactly 10,485,760 (10 * 1024 * 1024) for the file data.
        if (has("thumbData") && r.at("thumbData").bytes.size() > 32768) return "the thumbnail is over 32,768 bytes";
        if (fileData && fileData->size() > 10485760) return "the file data is over 10 MiB";
        // Presence is what counts here, so an empty mediaUrl satisfies it, while a thumbnail alone
        // does not.
        if (!has("mediaUrl") && !fileData && !has("extInfo")) return "no address, data or extra info";
    }
    return {};
}

}  // namespace

// A missing key reads as empty text, which lets open() build its log line without testing for
// optional fields.
std::string WeChatPeer::Arrival::text(const std::string& key) const {
    auto it = record.find(key);
    return it == record.end() ? std::string() : it->second.bytes;
}

WeChatPeer::WeChatPeer(std::string pasteboardDirectory) : weixin_("weixin", std::move(pasteboardDirectory)) {
    // The handler refers to this object, so it must stay at the same address while weixin_ can be
    // opened.
    weixin_.setHandler([this](PeerApp&, const std::string& url) { return open(url); });
}

void WeChatPeer::setRegistrar(Registrar registrar) { registrar_ = std::move(registrar); }

// Has an outside effect only once a registrar is set; without one the value is just stored, and
// setRegistrar() does not apply it later. NotInstalled removes both schemes, Installed registers
// both, and any other value leaves "weixin" alone. Both schemes lead to the same weixin_ app.
void WeChatPeer::setInstallation(Installation installation) {
    installation_ = installation;
    if (!registrar_) return;
    if (installation == Installation::NotInstalled)
        registrar_("weixin", nullptr);
    else
        registrar_("weixin", [this](const std::string& url) { return weixin_.open(url); });
    if (installation == Installation::Installed)
        registrar_("wechat", [this](const std::string& url) { return weixin_.open(url); });
    else
        registrar_("wechat", nullptr);
}

void WeChatPeer::setOpener(std::function<bool(const std::string&)> opener) { weixin_.setOpener(std::move(opener)); }
void WeChatPeer::setRoute(Route route) { route_ = route; }
void WeChatPeer::setLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
// An empty optional turns automatic answers off; otherwise the number becomes the result field of
// the answer.
void WeChatPeer::setAnswer(std::optional<int> result) { answer_ = result; }
void WeChatPeer::setAccount(std::string account) { account_ = std::move(account); }

std::vector<WeChatPeer::Arrival> WeChatPeer::arrivals() const { return arrivals_; }

// The exchange uses pasteboards with one item, whose bytes sit under the single type kContent.
bool WeChatPeer::writeContent(const std::string& pasteboard, const std::string& bytes) {
    return weixin_.writePasteboard(pasteboard, {{{kContent, PeerValue::data(bytes)}}});
}

bool WeChatPeer::publishSDKVersion(const std::string& version) {
    Plist root(plist_new_dict());
    // The dictionary takes ownership of the new string, so root is the only node that needs
    // releasing.
    plist_dict_set_item(root.get(), "version", plist_new_string(version.c_str()));
    return writeContent("wechat_sdk_infomation", toBinary(root.get()));
}

// A pasteboard that is absent, empty or without content gives nullopt, which a caller can tell
// apart from a registration list with no entries.
std::optional<std::map<std::string, PeerItem>> WeChatPeer::registeredApps() const {
    auto items = weixin_.readPasteboard("wechat_register");
    if (!items || items->empty() || !items->front().count(kContent)) return std::nullopt;
    return PeerApp::decodeRecords(items->front().at(kContent).bytes);
}

bool WeChatPeer::open(const std::string& url) {
    // "weixin://app/<id>/sendreq/?" or "…/sendresp/?"; "wechat://" and the bare address only launch.
    const std::string prefix = "weixin://app/";
    if (url.rfind(prefix, 0) != 0) return true;
    const std::size_t slash = url.find('/', prefix.size());
    if (slash == std::string::npos) return true;
    const std::string appId = url.substr(prefix.size(), slash - prefix.size());
    const std::string rest = url.substr(slash + 1);
    if (rest != "sendreq/?" && rest != "sendresp/?") return true;
    Arrival arrival = receive(url, appId, rest == "sendresp/?");
    // Refused records are stored as well. This happens before the log and the answer, so code
    // called from either already finds the arrival.
    arrivals_.push_back(arrival);
    if (log_) {
        log_(arrival.accepted
                 ? "wechat: " + appId + " sent command " + arrival.text("command") + " scene " + arrival.text("scene") +
                       " \"" + arrival.text("title") + "\" " + arrival.text("mediaUrl")
                 : "wechat: refused a record of " + appId + ": " + arrival.problem);
    }
    // Only a sent message is answered, and only one that WeChat could show.
    if (!arrival.accepted || !answer_ || rest != "sendreq/?") return true;
    // 2000 and 2040 are accepted as requests but get no automatic answer.
    const std::string command = arrival.text("command");
    if (command != "1010" && command != "1020") return true;
    // An answer is command 2020 with returnFromApp "1", whatever the command of the message was.
    PeerItem answer = {{"command", PeerValue::text("2020")},
                       {"returnFromApp", PeerValue::text("1")},
                       {"result", PeerValue::text(std::to_string(*answer_))},
                       {"sdkver", PeerValue::text("1.4.2")}};
    if (!account_.empty()) answer["account"] = PeerValue::text(account_);
    // The record has to be in place before the app is opened, and if writing it fails the app is
    // not opened at all.
    if (!leaveRecord(appId, answer)) return true;
    openApp(appId);
    return true;
}

// Stops at the first problem but keeps whatever was read by then, so the arrival shows how far the
// record got. Its steps run from the outside in: pasteboard, list, the app's own entry, file data,
// field rules.
WeChatPeer::Arrival WeChatPeer::receive(const std::string& url, const std::string& appId, bool response) {
    Arrival a;
    a.url = url;
    a.appId = appId;
    const char* board = route_ == Route::General ? kGeneral : kData;
    auto items = weixin_.readPasteboard(board);
    if (!items || items->empty() || !items->front().count(kContent) || items->front().at(kContent).isText) {
        a.problem = std::string("no record data on ") + board;
        return a;
    }
    Plist root = parsePlist(items->front().at(kContent).bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        a.problem = "the content is not a dictionary";
        return a;
    }
    // On the general pasteboard the sender must leave its own record and nothing else. The named
    // one may hold records of several apps, so there the count is not tested.
    if (route_ == Route::General && plist_dict_get_size(root.get()) != 1) {
        a.problem = "the general pasteboard holds more than this app's record";
        return a;
    }
    // If the list has no entry for this app the lookup gives null, which check() reports as "the
    // record is not a dictionary".
    a.problem = check(plist_dict_get_item(root.get(), appId.c_str()), a.record);
    if (!a.problem.empty()) return a;
    if (route_ == Route::General) {
        if (a.record.count("fileData")) a.fileData = a.record.at("fileData").bytes;
    } else {
        // With the named pasteboards large data belongs on kFile, so a copy inside the record is
        // refused.
        if (a.record.count("fileData")) {
            a.problem = "\"fileData\" inside a record of the named pasteboards";
            return a;
        }
        auto file = weixin_.readPasteboard(kFile);
        // An empty file pasteboard means that there is no file; leaveRecord() writes exactly that
        // for records without one.
        if (file && !file->empty() && file->front().count(kContent) && !file->front().at(kContent).bytes.empty())
            a.fileData = file->front().at(kContent).bytes;
    }
    a.problem = checkFields(a.record, a.fileData, response);
    a.accepted = a.problem.empty();
    return a;
}

// Writes where the current route expects it. The general pasteboard is replaced by this one record
// with its file data inside; on the named ones the record is merged into the existing list and the
// data goes to kFile.
bool WeChatPeer::leaveRecord(const std::string& appId, const PeerItem& record, const std::string& fileData) {
    if (route_ == Route::General) {
        PeerItem withData = record;
        if (!fileData.empty()) withData["fileData"] = PeerValue::data(fileData);
        return writeContent(kGeneral, PeerApp::encodeRecords({{appId, withData}}));
    }
    std::map<std::string, PeerItem> all;
    if (auto items = weixin_.readPasteboard(kData); items && !items->empty() && items->front().count(kContent)) {
        // Records of other apps are kept and an older one of the same app is replaced. If the old
        // content cannot be decoded, the list starts again with this record.
        if (auto old = PeerApp::decodeRecords(items->front().at(kContent).bytes)) all = *old;
    }
    all[appId] = record;
    // kFile is written even when fileData is empty, which clears data left by an earlier record
    // that would otherwise be read as part of this one.
    return writeContent(kData, PeerApp::encodeRecords(all)) && writeContent(kFile, fileData);
}

// Sends a message that starts on the chat app's side, so returnFromApp is "0". Returns false if
// either the write or the opening fails, and does not open the app after a failed write.
bool WeChatPeer::startRequest(const std::string& appId, unsigned command, const PeerItem& extra) {
    PeerItem record = {{"command", PeerValue::text(std::to_string(command))},
                       {"returnFromApp", PeerValue::text("0")},
                       {"result", PeerValue::text("1")},
                       {"sdkver", PeerValue::text("1.4.2")}};
    if (!account_.empty()) record["account"] = PeerValue::text(account_);
    std::string fileData;
    for (const auto& [key, value] : extra) {
        // Values in extra override the defaults set above. fileData stays in the record on the
        // general route, but is split off for the named route, where it has a pasteboard of its
        // own.
        if (key == "fileData" && route_ == Route::Named)
            fileData = value.bytes;
        else
            record[key] = value;
    }
    return leaveRecord(appId, record, fileData) && openApp(appId);
}

// Writes one kind of malformed content to the board of the current route and does not open the
// app; a test calls openApp() afterwards to have it read.
bool WeChatPeer::leaveHostileRecord(const std::string& appId, Hostile hostile) {
    const char* board = route_ == Route::General ? kGeneral : kData;
    switch (hostile) {
        case Hostile::WrongTypes: {
            Plist root(plist_new_dict());
            // command and sdkver keep their proper text form, so the trouble lies in the other
            // fields, which hold numbers, data or a boolean in place of text. root takes over
            // record and releases it.
            plist_t record = plist_new_dict();
            plist_dict_set_item(record, "command", plist_new_string("1010"));
            plist_dict_set_item(record, "sdkver", plist_new_string("1.4.2"));
            plist_dict_set_item(record, "objectType", plist_new_uint(7));
            plist_dict_set_item(record, "title", plist_new_data("title", 5));
            plist_dict_set_item(record, "mediaUrl", plist_new_uint(5));
            plist_dict_set_item(record, "extInfo", plist_new_bool(1));
            plist_dict_set_item(record, "account", plist_new_uint(3));
            plist_dict_set_item(root.get(), appId.c_str(), record);
            return writeContent(board, toBinary(root.get()));
        }
        case Hostile::BrokenText:
            // Written as XML text: the binary writer would turn the bytes into valid UTF-16.
            return writeContent(board, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>" +
                                           appId +
                                           "</key><dict><key>command</key><string>2020</string><key>account</key>"
                                           "<string>wx\xff\xfeid</string></dict></dict></plist>");
        case Hostile::ArrayRoot: {
            // The inner dictionary is well formed, but there is no app id to find it by, because
            // the root is an array.
            Plist root(plist_new_array());
            plist_t record = plist_new_dict();
            plist_dict_set_item(record, "command", plist_new_string("2020"));
            plist_array_append_item(root.get(), record);
            return writeContent(board, toBinary(root.get()));
        }
        case Hostile::GarbageBytes:
            // The explicit length is needed because of the embedded zero byte, at which a plain C
            // string would end: 8 + 2 + 9 + 2 = 21 bytes. The start looks like a binary list, so a
            // reader gets past the signature before it fails.
            return writeContent(board, std::string("bplist00\x01\xff garbage \x00\x7f", 21));
        case Hostile::DamagedFile: {
            // Goes around writePasteboard and overwrites the backing file, because the damage is
            // meant for the pasteboard's own container and not for the content inside. The XML
            // breaks off within the first item.
            std::ofstream out(weixin_.pasteboardPath(board), std::ios::binary | std::ios::trunc);
            out << "<?xml version=\"1.0\"?><plist><dict><key>items</key><array><dict>";
            return static_cast<bool>(out);
        }
    }
    return false;
}

bool WeChatPeer::openApp(const std::string& appId) { return weixin_.openURL(appId + "://platformId=wechat"); }

}  // namespace fakes
