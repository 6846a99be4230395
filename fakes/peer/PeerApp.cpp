/*
 * Plays the other app in an app-to-app exchange, working on pasteboard files and record lists
 * through libplist. Reading goes from bytes to a node tree with parsePlist, then through itemOf
 * and valueOf into plain maps; writing goes back through nodeOf into a tree that is serialized
 * whole. mutex_ guards the handler, the opener and the list of opened addresses, while the
 * pasteboard methods take no lock and keep all their state in the files.
 */
#include "fakes/peer/PeerApp.h"

#include <plist/plist.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "fakes/peer/Plist.h"

namespace fakes {
namespace {

// Answers nullopt for node types other than string and data, and itemOf relies on that to leave
// such values out.
std::optional<PeerValue> valueOf(plist_t node) {
    if (!node) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            PeerValue v = PeerValue::text(s ? s : "");
            // libplist hands out an allocated copy of the string, so it is freed here once
            // PeerValue has its own.
            std::free(s);
            return v;
        }
        case PLIST_DATA: {
            char* d = nullptr;
            uint64_t n = 0;
            plist_get_data_val(node, &d, &n);
            PeerValue v = PeerValue::data(d ? std::string(d, n) : "");
            std::free(d);
            return v;
        }
        default:
            return std::nullopt;
    }
}

// Every key of a dictionary node with its value node.
template <class F>
void forEachEntry(plist_t dict, F&& fn) {
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    if (!it) return;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        // A null key is how libplist marks the end of the dictionary.
        if (!key) break;
        // The value node still belongs to the dictionary, so the callback may read it but must not
        // free it; the key is a copy and is freed after the call.
        fn(std::string(key), value);
        std::free(key);
    }
    std::free(it);
}

PeerItem itemOf(plist_t dict) {
    PeerItem item;
    forEachEntry(dict, [&](const std::string& key, plist_t value) {
        if (auto v = valueOf(value)) item[key] = *v;
    });
    return item;
}

// The new node has no owner until the caller hangs it in a tree, after which freeing the root
// frees it too.
plist_t nodeOf(const PeerItem& item) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, v] : item)
        plist_dict_set_item(
            dict, key.c_str(),
            v.isText ? plist_new_string(v.bytes.c_str()) : plist_new_data(v.bytes.data(), v.bytes.size()));
    return dict;
}

// A file that can't be opened reads as an empty string, which parsePlist turns into a null node,
// so callers treat missing and empty files alike.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

PeerApp::PeerApp(std::string scheme, std::string pasteboardDirectory)
    : scheme_(std::move(scheme)), directory_(std::move(pasteboardDirectory)) {}

void PeerApp::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void PeerApp::setOpener(std::function<bool(const std::string&)> opener) {
    std::lock_guard lock(mutex_);
    opener_ = std::move(opener);
}

bool PeerApp::open(const std::string& url) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so a handler that calls openedURLs() already finds
        // this address there.
        opened_.push_back(url);
        handler = handler_;
    }
    // Called on a copy after the lock is released, because the handler gets this peer and may call
    // methods that lock mutex_ again. Without a handler the address counts as taken.
    return handler ? handler(*this, url) : true;
}

std::vector<std::string> PeerApp::openedURLs() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

bool PeerApp::openURL(const std::string& url) {
    std::function<bool(const std::string&)> opener;
    {
        std::lock_guard lock(mutex_);
        opener = opener_;
    }
    return opener && opener(url);
}

std::string PeerApp::pasteboardPath(const std::string& name) const {
    static const char* hex = "0123456789ABCDEF";
    std::string file;
    for (unsigned char c : name) {
        // A dot is kept except at the start, and '%' is itself escaped, so an escape can't be
        // confused with a literal name. For example ".a b" becomes "%2Ea%20b".
        if (std::isalnum(c) || c == '_' || c == '-' || (c == '.' && !file.empty())) {
            file.push_back(static_cast<char>(c));
        } else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    return directory_ + "/" + file + ".plist";
}

std::optional<std::vector<PeerItem>> PeerApp::readPasteboard(const std::string& name) const {
    Plist root = parsePlist(readFile(pasteboardPath(name)));
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    std::vector<PeerItem> items;
    plist_t list = plist_dict_get_item(root.get(), "items");
    // A dictionary without an "items" array is still a pasteboard, just an empty one, hence an
    // empty list and not nullopt.
    if (!list || plist_get_node_type(list) != PLIST_ARRAY) return items;
    for (uint32_t i = 0; i < plist_array_get_size(list); ++i) {
        plist_t entry = plist_array_get_item(list, i);
        if (entry && plist_get_node_type(entry) == PLIST_DICT) items.push_back(itemOf(entry));
    }
    return items;
}

bool PeerApp::writePasteboard(const std::string& name, const std::vector<PeerItem>& items, bool persistent) {
    uint64_t changeCount = 0;
    // The count carries on from the existing file: 7 becomes 8, while a missing or unreadable file
    // starts from 0 and is written with 1.
    if (Plist old = parsePlist(readFile(pasteboardPath(name))); old && plist_get_node_type(old.get()) == PLIST_DICT) {
        plist_t count = plist_dict_get_item(old.get(), "changeCount");
        if (count && plist_get_node_type(count) == PLIST_UINT) plist_get_uint_val(count, &changeCount);
    }
    Plist root(plist_new_dict());
    plist_dict_set_item(root.get(), "name", plist_new_string(name.c_str()));
    plist_dict_set_item(root.get(), "persistent", plist_new_bool(persistent ? 1 : 0));
    plist_dict_set_item(root.get(), "changeCount", plist_new_uint(changeCount + 1));
    plist_t list = plist_new_array();
    for (const auto& item : items) plist_array_append_item(list, nodeOf(item));
    // The root takes over the list and the items in it, so freeing the root is enough.
    plist_dict_set_item(root.get(), "items", list);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) return false;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    // Written beside the target and then renamed over it, so a reader finds either the old file or
    // the new one, not a half-written one.
    const std::string path = pasteboardPath(name), temp = path + ".peer-tmp";
    {
        // The inner scope closes the stream, and so flushes it, before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(text.data(), static_cast<std::streamsize>(text.size()))) return false;
    }
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

std::optional<std::map<std::string, PeerItem>> PeerApp::decodeRecords(const std::string& plist) {
    Plist root = parsePlist(plist);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    std::map<std::string, PeerItem> records;
    forEachEntry(root.get(), [&](const std::string& key, plist_t value) {
        // Entries that are not dictionaries are skipped and don't make the whole list fail.
        if (value && plist_get_node_type(value) == PLIST_DICT) records[key] = itemOf(value);
    });
    return records;
}

std::string PeerApp::encodeRecords(const std::map<std::string, PeerItem>& records) {
    Plist root(plist_new_dict());
    for (const auto& [id, record] : records) plist_dict_set_item(root.get(), id.c_str(), nodeOf(record));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    // An empty string tells the caller that serializing failed; even an empty map gives a
    // non-empty property list.
    if (!bin) return {};
    std::string out(bin, length);
    plist_to_bin_free(bin);
    return out;
}

}  // namespace fakes
