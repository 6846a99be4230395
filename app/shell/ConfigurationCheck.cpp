// The keys the app reads from "Configuration" and the type each is read as. The readers take a value
// of another type as missing, which would leave the app running against no tenant without a word:
// the program's entry refuses such a file instead.
#include <iterator>

#include "app/shell/Shell.h"
#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Date.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace shell {

namespace {

enum class Kind { String, Array, Dictionary, Boolean, Number };

struct Key {
    const char* name;
    Kind kind;
    bool required = false;
};

// The tenant's values (copied into the user defaults) and the deployment's addresses and names. The
// statistics and store-lookup addresses are required too: without them the phone-call event and the
// version check would go nowhere without a word.
const Key kKeys[] = {
    {"Tenant ID", Kind::String, true},
    {"Server URL", Kind::String, true},
    {"Unpack ID", Kind::String},
    {"Province List", Kind::Array},
    {"Details Page Background Color", Kind::String},
    {"Track ID", Kind::String},
    {"Statistics URL", Kind::String, true},
    {"Store Lookup URL", Kind::String, true},
    {"Default Server URL", Kind::String},
    {"Carrier", Kind::String},
    {"App Page URL", Kind::String},
    {"Reachability Host", Kind::String},
    {"Map Key", Kind::String},
    {"Sina API URL", Kind::String},
    {"Tencent API URL", Kind::String},
    {"MAC Interface", Kind::String},
    {"Map Relay", Kind::String},
    {"Map Image URL", Kind::String},
    {"Map Service URL", Kind::String},
    {"Map Location URL", Kind::String},
    {"Map Suggestion URL", Kind::String},
    {"Map API URL", Kind::String},
    {"Map Offline URL", Kind::String},
    {"Map Download URL", Kind::String},
    {"Device Position", Kind::String},
    {"Device", Kind::Dictionary},
};

// The device facts, under "Device".
const Key kDeviceKeys[] = {
    {"Name", Kind::String},         {"Model", Kind::String},          {"Localized Model", Kind::String},
    {"System Name", Kind::String},  {"System Version", Kind::String}, {"Idiom", Kind::String},
    {"Tall Screen", Kind::Boolean}, {"Scale", Kind::Number},
};

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::String:
            return "a string";
        case Kind::Array:
            return "an array";
        case Kind::Dictionary:
            return "a dictionary";
        case Kind::Boolean:
            return "a boolean";
        case Kind::Number:
            return "a number";
    }
    return "";
}

// What a property-list value is, in the words of the file's own element names.
const char* valueName(const ns::Id& value) {
    if (ns::asString(value)) return "a string";
    if (ns::as<ns::Array>(value)) return "an array";
    if (ns::as<ns::Dictionary>(value)) return "a dictionary";
    if (auto* n = ns::as<ns::Number>(value)) {
        if (n->isBoolean()) return "a boolean";
        return n->isFloatingPoint() ? "a real" : "an integer";
    }
    if (ns::as<ns::Data>(value)) return "data";
    if (ns::as<ns::Date>(value)) return "a date";
    return "another type";
}

bool hasKind(const ns::Id& value, Kind kind) {
    switch (kind) {
        case Kind::String:
            return ns::asString(value) != nullptr;
        case Kind::Array:
            return ns::as<ns::Array>(value) != nullptr;
        case Kind::Dictionary:
            return ns::as<ns::Dictionary>(value) != nullptr;
        // The device facts read a boolean as any number's truth, and a number as any number.
        case Kind::Boolean:
        case Kind::Number:
            return ns::as<ns::Number>(value) != nullptr;
    }
    return false;
}

bool checkKeys(const ns::Dictionary& d, const Key* begin, const Key* end, const std::string& prefix,
               const std::string& path, std::string* error) {
    for (const Key* key = begin; key != end; ++key) {
        const std::string name = "\"" + prefix + key->name + "\"";
        ns::Id value = d.objectForStringKey(key->name);
        std::string wrong;
        if (!value) {
            if (!key->required) continue;
            wrong = " lacks " + name + ", which must be " + kindName(key->kind);
        } else if (!hasKind(value, key->kind)) {
            wrong = ": " + name + " must be " + kindName(key->kind) + ", not " + valueName(value);
        } else if (key->required && ns::asString(value) && ns::asString(value)->empty()) {
            wrong = ": " + name + " must be a string that is not empty";
        }
        if (!wrong.empty()) {
            *error = "tradedir: the Configuration file " + path + wrong;
            return false;
        }
    }
    return true;
}

}  // namespace

bool checkConfiguration(const ns::Dictionary& configuration, const std::string& path, std::string* error) {
    if (!checkKeys(configuration, std::begin(kKeys), std::end(kKeys), "", path, error)) return false;
    auto device = ns::asRef<ns::Dictionary>(configuration.objectForStringKey("Device"));
    return !device || checkKeys(*device, std::begin(kDeviceKeys), std::end(kDeviceKeys), "Device/", path, error);
}

ns::Ref<ns::Dictionary> loadCheckedConfiguration(const std::string& path, std::string* error) {
    auto configuration = loadConfiguration(path, error);
    if (!configuration || !checkConfiguration(*configuration, path, error)) return nullptr;
    return configuration;
}

}  // namespace shell
