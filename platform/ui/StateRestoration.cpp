/*
 * Saves the state of a tree of view controllers as a binary property list and gives it back to a
 * matching tree later. A controller is known by its path, the restoration identifiers from the
 * root down to it. encodeState walks the tree and lets each controller write into its own
 * StateCoder; restoreState looks up each saved path and hands the controller a coder over the same
 * values. References between controllers are saved as paths too, and become controllers again
 * through the finder that restoreState gives the coder.
 */
#include "platform/ui/StateRestoration.h"

#include "platform/ns/Array.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"

namespace ui {

namespace {
// Marks a saved controller reference inside a coder's values.
constexpr const char* kControllerPathKey = "$controllerPath";
// Written by encodeState and compared for equality by restoreState, so changing it makes every
// state saved before unreadable.
constexpr long kArchiveVersion = 1;

ns::Ref<ns::Array> pathArray(const RestorationPath& path) {
    auto a = ns::MutableArray::array();
    for (auto& p : path) a->addObject(ns::String::make(p));
    return a;
}

std::optional<RestorationPath> pathFrom(const ns::Id& value) {
    auto* a = ns::as<ns::Array>(value);
    // A missing value, an empty array or one element that is not a string rejects the whole path,
    // so a path returned from here has at least one identifier.
    if (!a || a->count() == 0) return std::nullopt;
    RestorationPath path;
    for (std::size_t i = 0; i < a->count(); ++i) {
        auto* s = ns::as<ns::String>(a->objectAtIndex(i));
        if (!s) return std::nullopt;
        path.push_back(s->str());
    }
    return path;
}

/// The controller under `path` among `root`, its children and what it presents.
ns::Ref<ViewController> findInTree(ViewController& root, const RestorationPath& path) {
    if (path.empty() || root.restorationIdentifier() != path.front()) return nullptr;
    ns::Ref<ViewController> current = std::static_pointer_cast<ViewController>(root.shared_from_this());
    for (std::size_t i = 1; i < path.size(); ++i) {
        ns::Ref<ViewController> next;
        // The loop does not stop at a match, so among siblings with the same identifier the last
        // one is found. Identifiers should be unique among siblings for state to reach the right
        // controller.
        for (auto& c : current->childViewControllers())
            if (c->restorationIdentifier() == path[i]) next = c;
        // A child takes precedence over a presented controller with the same identifier. Only a
        // controller without a parent is searched for what it presents, which mirrors the rule in
        // collect.
        if (!next && !current->parentViewController()) {
            if (auto* p = current->presentedViewController(); p && p->restorationIdentifier() == path[i])
                next = std::static_pointer_cast<ViewController>(p->shared_from_this());
        }
        if (!next) return nullptr;
        current = next;
    }
    return current;
}

// Adds entries depth first, each controller before its children and then what it presents. A root
// "main" with a child "list" that presents "editor" from the root gives the paths [main], [main,
// list] and [main, editor]. A controller without an identifier is left out with everything below
// it, since no path could lead there. The prefix is passed by value, so siblings do not see each
// other's identifiers.
void collect(ViewController& vc, RestorationPath prefix, ns::MutableArray& out) {
    if (!vc.restorationIdentifier()) return;
    prefix.push_back(*vc.restorationIdentifier());
    auto values = ns::MutableDictionary::dictionary();
    // This coder is for writing: without a finder, a controller reference decoded from it gives
    // nil.
    StateCoder coder(values, nullptr);
    vc.encodeRestorableStateWithCoder(coder);
    auto entry = ns::MutableDictionary::dictionary();
    entry->setObject(pathArray(prefix), std::string_view("path"));
    entry->setObject(values, std::string_view("state"));
    out.addObject(entry);
    auto children = vc.childViewControllers();
    for (auto& c : children) collect(*c, prefix, out);
    if (!vc.parentViewController())
        if (auto* p = vc.presentedViewController()) collect(*p, prefix, out);
}
}  // namespace

StateCoder::StateCoder(ns::Ref<ns::MutableDictionary> values,
                       std::function<ns::Ref<ViewController>(const RestorationPath&)> find)
    : values_(std::move(values)), find_(std::move(find)) {}

void StateCoder::encodeObject(const ns::Id& object, const std::string& key) {
    if (!object) return;
    if (auto* vc = ns::as<ViewController>(object)) {
        auto path = StateRestoration::restorationPath(*vc);
        if (!path) {
            ns::log("StateCoder: a controller without a restoration path is not saved under \"" + key + "\"");
            return;
        }
        auto ref = ns::MutableDictionary::dictionary();
        ref->setObject(pathArray(*path), std::string_view(kControllerPathKey));
        values_->setObject(ref, std::string_view(key));
        return;
    }
    if (!ns::PropertyList::isValidPropertyList(object)) {
        ns::log("StateCoder: a value that is not a property list is not saved under \"" + key + "\"");
        return;
    }
    values_->setObject(object, std::string_view(key));
}

void StateCoder::encodeInteger(long value, const std::string& key) {
    values_->setObject(ns::num(value), std::string_view(key));
}
void StateCoder::encodeBool(bool value, const std::string& key) {
    values_->setObject(ns::num(value), std::string_view(key));
}
void StateCoder::encodeDouble(double value, const std::string& key) {
    values_->setObject(ns::num(value), std::string_view(key));
}
void StateCoder::encodeString(const std::string& value, const std::string& key) {
    values_->setObject(ns::String::make(value), std::string_view(key));
}

bool StateCoder::containsValueForKey(const std::string& key) const {
    return values_->objectForStringKey(key) != nullptr;
}

ns::Id StateCoder::decodeObjectForKey(const std::string& key) const {
    ns::Id value = values_->objectForStringKey(key);
    auto* d = ns::as<ns::Dictionary>(value);
    // Only a dictionary whose single key is the marker counts as a controller reference; one with
    // further keys is returned as plain data. A reference gives nil when its path is malformed,
    // there is no finder, or the finder knows no such controller.
    if (d && d->count() == 1 && d->objectForStringKey(kControllerPathKey)) {
        auto path = pathFrom(d->objectForStringKey(kControllerPathKey));
        if (!path || !find_) return nullptr;
        return find_(*path);
    }
    return value;
}

long StateCoder::decodeIntegerForKey(const std::string& key) const {
    // A missing value and one that is not a number both give 0, so a caller that must tell a saved
    // 0 from nothing asks containsValueForKey first. The bool and double versions work the same
    // way.
    auto* n = ns::as<ns::Number>(values_->objectForStringKey(key));
    return n ? ns::integerValue(values_->objectForStringKey(key)) : 0;
}

bool StateCoder::decodeBoolForKey(const std::string& key) const {
    auto* n = ns::as<ns::Number>(values_->objectForStringKey(key));
    return n ? ns::boolValue(values_->objectForStringKey(key)) : false;
}

double StateCoder::decodeDoubleForKey(const std::string& key) const {
    auto* n = ns::as<ns::Number>(values_->objectForStringKey(key));
    return n ? ns::doubleValue(values_->objectForStringKey(key)) : 0;
}

std::optional<std::string> StateCoder::decodeStringForKey(const std::string& key) const {
    auto* s = ns::as<ns::String>(values_->objectForStringKey(key));
    if (!s) return std::nullopt;
    return s->str();
}

std::optional<RestorationPath> StateRestoration::restorationPath(ViewController& vc) {
    RestorationPath reversed;
    // Climbs to the parent if there is one, else to the presenter, and collects identifiers from
    // the bottom up; the result is then reversed to start at the top. One controller without an
    // identifier on the way leaves the whole path undefined.
    for (ViewController* c = &vc; c;) {
        if (!c->restorationIdentifier()) return std::nullopt;
        reversed.push_back(*c->restorationIdentifier());
        if (c->parentViewController())
            c = c->parentViewController();
        else
            c = c->presentingViewController();
    }
    return RestorationPath(reversed.rbegin(), reversed.rend());
}

ns::Ref<ns::Data> StateRestoration::encodeState(ViewController& root) {
    if (!root.restorationIdentifier()) return nullptr;
    auto entries = ns::MutableArray::array();
    collect(root, {}, *entries);
    auto archive = ns::MutableDictionary::dictionary();
    archive->setObject(ns::num(kArchiveVersion), std::string_view("version"));
    archive->setObject(entries, std::string_view("controllers"));
    return ns::PropertyList::dataWithPropertyList(archive, ns::PropertyList::Format::Binary);
}

bool StateRestoration::restoreState(const ns::Data& data, ViewController& root, RestorationResolver resolver) {
    ns::Ref<ns::Error> error;
    // Mutable containers are needed because each "state" must cast to a MutableDictionary for
    // StateCoder; otherwise its entry would be skipped below.
    ns::Id plist = ns::PropertyList::read(std::string_view(reinterpret_cast<const char*>(data.bytes()), data.length()),
                                          ns::PropertyList::Mutability::MutableContainers, &error);
    auto* archive = ns::as<ns::Dictionary>(plist);
    auto* entries = archive ? ns::as<ns::Array>(archive->objectForStringKey("controllers")) : nullptr;
    if (!archive || !entries || ns::integerValue(archive->objectForStringKey("version")) != kArchiveVersion) {
        ns::log("StateRestoration: the saved state cannot be read; nothing is restored");
        return false;
    }
    // The controllers' own decoding code runs below and could drop the last other reference to the
    // root, which the finder holds only by reference.
    auto keepRoot = root.shared_from_this();
    auto find = [&root, resolver](const RestorationPath& path) -> ns::Ref<ViewController> {
        if (auto found = findInTree(root, path)) return found;
        return resolver ? resolver(path) : nullptr;
    };
    for (std::size_t i = 0; i < entries->count(); ++i) {
        auto* entry = ns::as<ns::Dictionary>(entries->objectAtIndex(i));
        auto path = entry ? pathFrom(entry->objectForStringKey("path")) : std::nullopt;
        auto values = entry ? ns::asRef<ns::MutableDictionary>(entry->objectForStringKey("state")) : nullptr;
        if (!path || !values) {
            ns::log("StateRestoration: a saved entry of the wrong shape is skipped");
            continue;
        }
        // The tree is searched afresh for each entry. As parents were saved before their children,
        // children that a parent adds while decoding can be found by the entries that follow.
        auto vc = find(*path);
        if (!vc) continue;
        StateCoder coder(values, find);
        vc->decodeRestorableStateWithCoder(coder);
    }
    // True means that the archive was readable, not that every entry was applied: malformed
    // entries and controllers that were not found are passed over.
    return true;
}

}  // namespace ui
