// Where records wait for the other side: above system version 6.9 the general pasteboard holds a
// dictionary with only this app's record (file data inside it); at 6.9 or below "wechat_data" holds
// every app's records and "wechat_file" the file data. Every value sits under the type "content";
// named pasteboards are made on demand and kept. Reading a data pasteboard writes empty data over
// it, so a record is read once. Class methods only; main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ui/Pasteboard.h"
#include "social/wechat/AppCommunicateData.h"

class AppCommunicate {
  public:
    static std::string getDataPasteboardName() { return "wechat_data"; }
    static std::string getFilePasteboardName() { return "wechat_file"; }
    static ns::Ref<ui::Pasteboard> getDataPasteboard();
    static ns::Ref<ui::Pasteboard> getDataPasteboardForiOS7Plus();
    static ns::Ref<ui::Pasteboard> getFilePasteboard();

    /// The dictionary of records, consumed; nil when it is missing or not a dictionary.
    static ns::Ref<ns::Dictionary> propertyListForAllApp();
    static ns::Ref<ns::Dictionary> propertyListForAllAppForiOS7Plus();
    static ns::Ref<ns::Dictionary> propertyListForAppID(const std::string& appID);
    static ns::Ref<ns::Dictionary> propertyListForAppIDForiOS7Plus(const std::string& appID);
    /// Sets this id's record among the others on "wechat_data".
    static bool setPropertyList(const ns::Ref<ns::Dictionary>& record, const std::string& appID);
    /// Replaces the general pasteboard's content by a dictionary of this id's record alone.
    static bool setPropertyListForiOS7Plus(const ns::Ref<ns::Dictionary>& record, const std::string& appID);
    /// "wechat_file" gets the data, or empty data for nil.
    static bool setFileData(const ns::Ref<ns::Data>& data, const std::string& appID);
    /// The data on "wechat_file", consumed; nil when empty.
    static ns::Ref<ns::Data> fileDataForAppID(const std::string& appID);

    /// Stores the record by the version's route; false for nil, for a record that cannot be encoded
    /// (then nothing is touched) or a failed write.
    static bool setAppCommunicateData(const ns::Ref<AppCommunicateData>& data, const std::optional<std::string>& appID);
    static bool setAppCommunicateDataForiOS7Plus(const ns::Ref<AppCommunicateData>& data, const std::string& appID);
    /// Reads (and consumes) the record for the id by the version's route; nil when there is none.
    static ns::Ref<AppCommunicateData> appCommunicateDataForAppID(const std::optional<std::string>& appID);
    static ns::Ref<AppCommunicateData> appCommunicateDataForAppIDForiOS7Plus(const std::string& appID);
};
