/*
 * Archives and restores a settings record field by field under string keys; the encoding method
 * and the decoding lambda must agree on each key and its type.
 */
#include "social/wechat/AppSettingItem.h"

#include <cstdint>

#include "platform/ns/String.h"
#include "social/wechat/CodingFields.h"

void AppSettingItem::encodeWithCoder(ns::KeyedArchiver& coder) const {
    wxcoding::encodeText(coder, appID, "appID");
    wxcoding::encodeText(coder, openID, "openID");
    wxcoding::encodeUInt32(coder, flag, "flag");
    coder.encodeBool(appAddedByUser, "appAddedByUser");
}

void AppSettingItem::registerCoding() {
    static const bool once = [] {
        ns::KeyedUnarchiver::registerClass("AppSettingItem", [](ns::KeyedUnarchiver& c) -> ns::Id {
            auto item = std::make_shared<AppSettingItem>();
            item->appID = wxcoding::decodeText(c, "appID");
            item->openID = wxcoding::decodeText(c, "openID");
            item->flag = wxcoding::decodeUInt32(c, "flag");
            item->appAddedByUser = c.decodeBoolForKey("appAddedByUser");
            return item;
        });
        return true;
    }();
    (void)once;
}

namespace {
// Runs the registration during static initialisation, so archives can be decoded before other code
// uses the class; the static inside registerCoding makes later calls do nothing.
const bool registered = (AppSettingItem::registerCoding(), true);
}
