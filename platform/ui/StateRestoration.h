// Saving and restoring the state of the controllers that carry restoration identifiers. Each such
// controller (with every ancestor and presenter identified too) is saved under its restoration
// path, the identifiers from the root down, with what its encodeRestorableStateWithCoder wrote.
// A controller written into a coder is saved as its path and comes back as the controller found
// under that path when restoring. Archives that are corrupt or of the wrong shape are refused with
// a log line; nothing is changed. Main thread only.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ui/ViewController.h"

namespace ui {

using RestorationPath = std::vector<std::string>;
/// Finds (or makes) the controller for a path that the current controllers do not hold.
using RestorationResolver = std::function<ns::Ref<ViewController>(const RestorationPath& path)>;

class StateCoder {
  public:
    StateCoder(ns::Ref<ns::MutableDictionary> values,
               std::function<ns::Ref<ViewController>(const RestorationPath&)> find);

    /// Property-list values are kept as they are; a controller is kept as its restoration path.
    /// Anything else (or a controller without a full path) is left out with a log line.
    void encodeObject(const ns::Id& object, const std::string& key);
    void encodeInteger(long value, const std::string& key);
    void encodeBool(bool value, const std::string& key);
    void encodeDouble(double value, const std::string& key);
    void encodeString(const std::string& value, const std::string& key);

    bool containsValueForKey(const std::string& key) const;
    /// The value, or the controller found under the saved path; nil when absent or not found.
    ns::Id decodeObjectForKey(const std::string& key) const;
    /// Wrong types and absent keys give 0 / false / nullopt.
    long decodeIntegerForKey(const std::string& key) const;
    bool decodeBoolForKey(const std::string& key) const;
    double decodeDoubleForKey(const std::string& key) const;
    std::optional<std::string> decodeStringForKey(const std::string& key) const;

  private:
    ns::Ref<ns::MutableDictionary> values_;
    std::function<ns::Ref<ViewController>(const RestorationPath&)> find_;
};

class StateRestoration {
  public:
    /// The controller's restoration path, or nullopt when it or an ancestor (or presenter) has no
    /// restoration identifier.
    static std::optional<RestorationPath> restorationPath(ViewController& vc);
    /// The saved state of the tree under `root` (children and presented controllers included);
    /// nil when the root has no restoration identifier.
    static ns::Ref<ns::Data> encodeState(ViewController& root);
    /// Gives each saved controller found under `root` (or through the resolver) its state, parents
    /// before children. False for an archive that cannot be read.
    static bool restoreState(const ns::Data& data, ViewController& root, RestorationResolver resolver = {});
};

}  // namespace ui
