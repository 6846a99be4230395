// The guard the screens call before a request or an action that needs the network: whether the
// configured reachability host can be reached (Wi-Fi or cellular), and, when it cannot, the toast
// "网络无法连接，请检查网络" unless the app state says the check has already told the user. The read
// never resolves names, so it does not block. Besides: whether the local Wi-Fi is up, and a request
// made only while the internet connection is up. Main thread.
#pragma once

#include <string>

#include "platform/ns/Object.h"

class ZRHTTPRequest;

class CheckNetwork {
  public:
    static bool isExistenceNetwork();
    /// Whether the local Wi-Fi reports any status but not reachable; says nothing to the user.
    static bool IsEnableWIFI();
    /// A request for the address with a 30-second time-out, made but not started, while the internet
    /// connection reports any status but not reachable; nil otherwise.
    static ns::Ref<ZRHTTPRequest> simpleRequest(const std::string& address);
};

inline constexpr const char* kNoNetworkToast = "网络无法连接，请检查网络";
