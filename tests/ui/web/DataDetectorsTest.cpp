/*
 * These tests run the data detector over mixed Chinese and Latin text and compare the addresses it
 * returns. One test scans whole strings under a type mask and checks the full list in order; the
 * other asks for the item under a byte range. Numbers come back as tel: addresses, web links as
 * http: and mail addresses as mailto:.
 */
#include <gtest/gtest.h>

#include "platform/ui/web/DataDetectors.h"

namespace {

TEST(DataDetectors, FindsTelephoneNumbersAndLinksOnly) {
    struct Case {
        std::string text;
        unsigned types;
        std::vector<std::string> addresses;
    };
    const unsigned all = ui::DataDetectorTypeAll;
    Case cases[] = {
        // A number keeps the way the text writes it (spaces escaped).
        {"电话：0571-88888888，欢迎来电", all, {"tel:0571-88888888"}},
        {"Call +86 138 0013 8000 now", all, {"tel:+86%20138%200013%208000"}},
        {"(010) 6552-1234", all, {"tel:(010)%206552-1234"}},
        {"see http://example.com/a?b=1. Thanks", all, {"http://example.com/a?b=1"}},
        {"www.example.cn, or mail sales@example.cn", all, {"http://www.example.cn", "mailto:sales@example.cn"}},
        {"order 12345 of 2014", all, {}},         // too few digits for a number
        {"1234567890123456789", all, {}},         // too many
        {"abc5712345678", all, {}},               // glued to a word
        {"2014年5月14日 杭州市西湖区", all, {}},  // dates and addresses are not detected
        {"0571-88888888 http://a.cn", ui::DataDetectorTypePhoneNumber, {"tel:0571-88888888"}},
        {"0571-88888888 http://a.cn", ui::DataDetectorTypeLink, {"http://a.cn"}},
        {"0571-88888888", ui::DataDetectorTypeNone, {}},
        {"http://", all, {}},
        {"", all, {}},
    };
    for (const auto& c : cases) {
        // Comparing the whole vector checks order and count too, so an extra hit fails as surely
        // as a missing one.
        std::vector<std::string> found;
        for (const auto& item : ui::detectData(c.text, c.types)) found.push_back(item.address);
        EXPECT_EQ(found, c.addresses) << c.text;
    }
}

TEST(DataDetectors, TheItemUnderAWordIsFound) {
    std::string text = "电话 0571 8888 8888 或 www.a.cn";
    // The first 8888 is the middle group of the number, yet the whole number must come back.
    auto at = text.find("8888");
    EXPECT_EQ(ui::detectedAddressAt(text, at, 4, ui::DataDetectorTypeAll), "tel:0571%208888%208888");
    EXPECT_EQ(ui::detectedAddressAt(text, text.find("www"), 8, ui::DataDetectorTypeAll), "http://www.a.cn");
    // Bytes 0 to 2 are the first Chinese character in UTF-8, outside both items, so there is no
    // address.
    EXPECT_EQ(ui::detectedAddressAt(text, 0, 3, ui::DataDetectorTypeAll), std::nullopt);
}

}  // namespace
