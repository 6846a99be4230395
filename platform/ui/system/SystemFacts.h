// The facts of the device this build stands for (names, system version, idiom, screen), the
// platform's version numbers and the main bundle's folder. Set once at start-up from the
// configuration; tests override them before the first read. Any thread may read them.
#pragma once

#include <string>

#include "platform/ns/Dictionary.h"

namespace ui {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

struct SystemFacts {
    std::string name = "Phone";  // the owner's name for the device
    std::string model = "Phone";
    std::string localizedModel = "Phone";
    std::string systemName = "PhoneOS";
    std::string systemVersion = "8.1";
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    bool multitaskingSupported = true;
    bool tallScreen = false;  // 320 x 568 points instead of 320 x 480
    double scale = 2.0;
    double foundationVersionNumber = 1141.1;
    double coreFoundationVersionNumber = 1141.14;
    std::string mainBundlePath;  // empty: the resources folder beside the program

    /// The defaults overlaid with the configuration's "Device" dictionary, whose optional keys are
    /// "Name", "Model", "Localized Model", "System Name", "System Version", "Idiom" ("phone" or
    /// "pad"), "Tall Screen" (boolean) and "Scale" (number). Values of the wrong type are ignored.
    static SystemFacts fromConfiguration(const ns::Ref<ns::Dictionary>& configuration);
};

/// Installs the facts (and passes the version numbers and bundle folder to the ns layer). Raises
/// NSInternalInconsistencyException once the facts have been read: values already handed out
/// would disagree with later ones.
void setSystemFacts(const SystemFacts& facts);
/// The facts in force; the first call fixes them.
const SystemFacts& systemFacts();
/// Lets a test install new facts within one process.
void resetSystemFactsForTesting();

}  // namespace ui
