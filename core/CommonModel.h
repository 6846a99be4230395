// One method per call of the tenant server's API: collects the call's parameters (the tenant id
// first), builds the query address and sends it on the model's one GET slot, reporting to the
// caller's callbacks. Three methods only return the address. Statistics events go out on a slot of
// their own so that they never cancel the screen's request in flight. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "core/FatherModel.h"

class CommonModel : public FatherModel {
  public:
    CommonModel() = default;

    void requestInitialization(Callback success, Callback failure);
    void CheckVersion(Callback success, Callback failure);
    void getBussinessSortList(Callback success, Callback failure);
    void getBussinessList(const std::optional<std::string>& title, long categoryID, long type, long pageNo,
                          long pageSize, long provinceid, Callback success, Callback failure);
    void getBuyingCategory(Callback success, Callback failure);
    void getBuyingList(const std::optional<std::string>& title, long categoryID, long provinceID, long type, long page,
                       long pageSize, Callback success, Callback failure);
    std::string getMyBuyingList(const std::optional<std::string>& title, long categoryID, long type, long page,
                                long pageSize, long mid, long provinceID);
    void getBuyingDetails(long askbuyid, Callback success, Callback failure);
    void getSupplyCategory(Callback success, Callback failure);
    void getSupplyList(const std::optional<std::string>& title, long categoryID, long provinceID, long type, long page,
                       long pageSize, Callback success, Callback failure);
    std::string getMySupplyList(const std::optional<std::string>& title, long categoryID, long type, long page,
                                long pageSize, long mid, long provinceID);
    void getSupplyDetails(long supplyid, Callback success, Callback failure);
    void getBusinessDetail(long merchantid, Callback success, Callback failure);
    void requestTitle(const std::optional<std::string>& title, long categoryid, long type, Callback success,
                      Callback failure);
    std::string infoShareDetail();
    /// Fire-and-forget: no callbacks, cancels nothing.
    void statEvent(const std::optional<std::string>& eventid, const std::optional<std::string>& mid,
                   const std::optional<std::string>& pid, const std::optional<std::string>& memo,
                   const std::optional<std::string>& username, const std::optional<std::string>& userid);

    /// The device model for the machine name of uname (unknown names unchanged).
    static std::string deviceString();
    static std::string deviceStringForMachine(const std::string& machine);
};
