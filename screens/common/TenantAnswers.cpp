#include "screens/common/TenantAnswers.h"

namespace screens {
namespace {

using K = AnswerField::Kind;
constexpr bool kOptional = false;

// Category strips and the banner: only the records.
constexpr AnswerField kInfoTypes[] = {{"infotypeList", K::Records}};
constexpr AnswerField kBanners[] = {{"advList", K::Records}};
constexpr AnswerField kSupplyTypes[] = {{"supplyTypeList", K::Records}};
// The merchants tab still offers "全部" and its first page when the category list is missing.
constexpr AnswerField kMerchantTypes[] = {{"merchantTypeList", K::Records, kOptional}};

// A list page: its records under the call's key; the count may be missing (read as 0).
constexpr AnswerField kInformationPage[] = {{"informationList", K::Records},
                                            {"totalcount", K::TextOrNumber, kOptional}};
constexpr AnswerField kSupplyPage[] = {{"supplyList", K::Records}, {"totalcount", K::TextOrNumber, kOptional}};
constexpr AnswerField kAskbuyPage[] = {{"askbuyList", K::Records}, {"totalcount", K::TextOrNumber, kOptional}};
constexpr AnswerField kMerchantPage[] = {{"merchantList", K::Records}, {"totalcount", K::TextOrNumber, kOptional}};
constexpr AnswerField kMessagePage[] = {{"msglist", K::Records}};

// A detail without its title is no detail; its time may be missing (the page then dates it 1970), and
// may come as a number or as the text of one, which the page reads alike (as the list rows do).
constexpr AnswerField kInfoDetail[] = {{"title", K::Text},
                                       {"createtime", K::TextOrNumber, kOptional},
                                       {"infomemo", K::Text, kOptional},
                                       {"showpic", K::Text, kOptional}};
constexpr AnswerField kMessageDetail[] = {{"title", K::Text},
                                          {"createtime", K::TextOrNumber, kOptional},
                                          {"intro", K::Text, kOptional},
                                          {"showpic", K::Text, kOptional}};
constexpr AnswerField kTradeDetail[] = {{"title", K::Text},
                                        {"modifytime", K::TextOrNumber, kOptional},
                                        {"pirce", K::TextOrNumber, kOptional},
                                        {"number", K::TextOrNumber, kOptional},
                                        {"address", K::Text, kOptional},
                                        {"infointro", K::Text, kOptional},
                                        {"merchantname", K::TextOrNumber, kOptional},
                                        {"phone", K::TextOrNumber, kOptional},
                                        {"userid", K::TextOrNumber, kOptional},
                                        {"showpic", K::Records, kOptional}};
constexpr AnswerField kMerchantDetail[] = {{"title", K::Text},
                                           {"intro", K::Text, kOptional},
                                           {"logo", K::Text, kOptional},
                                           {"phone", K::TextOrNumber, kOptional},
                                           {"username", K::TextOrNumber, kOptional},
                                           {"url", K::Text, kOptional},
                                           {"x", K::TextOrNumber, kOptional},
                                           {"y", K::TextOrNumber, kOptional},
                                           {"headline", K::TextOrNumber, kOptional}};
// The entry's body key depends on the kind of entry the link named: the screen checks it.
constexpr AnswerField kMoreDetail[] = {{"showzepinfo", K::Record}};

constexpr AnswerField kStoreRecord[] = {{"version", K::Text}};
constexpr AnswerField kStoreLookup[] = {{"resultCount", K::TextOrNumber}, {"results", K::Records, true, kStoreRecord}};

constexpr AnswerShape kTenantCalls[] = {
    {"/app/infoTypeList.do", kInfoTypes},
    {"/app/advList.do", kBanners},
    {"/app/informationList.do", kInformationPage},
    {"/app/infoDetails.do", kInfoDetail},
    {"/app/getMsgList.do", kMessagePage},
    {"/app/getMsgDetails.do", kMessageDetail},
    {"/app/supplyTypeList.do", kSupplyTypes},
    {"/app/supplyList.do", kSupplyPage},
    {"/app/supplyDetails.do", kTradeDetail},
    // The purchase requests' categories come under the information categories' key.
    {"/app/askbuyTypeList.do", kInfoTypes},
    {"/app/askbuyList.do", kAskbuyPage},
    {"/app/askbuyDetails.do", kTradeDetail},
    {"/app/merchantTypeList.do", kMerchantTypes},
    {"/app/merchantList.do", kMerchantPage},
    {"/app/merchantDetails.do", kMerchantDetail},
    {"/app/getMoresDetails.do", kMoreDetail},
};

constexpr AnswerShape kStoreLookupShape = {"/cn/lookup", kStoreLookup};

}  // namespace

const AnswerShape* answerShapeForPath(std::string_view addressPath) {
    for (const auto& shape : kTenantCalls)
        if (addressPath.ends_with(shape.path)) return &shape;
    return nullptr;
}

const AnswerShape& storeLookupShape() { return kStoreLookupShape; }

}  // namespace screens
