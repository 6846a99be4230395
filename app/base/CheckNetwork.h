// The guard the screens call before a request or an action that needs the network: whether the
// configured reachability host can be reached (Wi-Fi or cellular), and, when it cannot, the toast
// "网络无法连接，请检查网络" unless the app state says the check has already told the user. The read
// never resolves names, so it does not block. Main thread.
#pragma once

class CheckNetwork {
  public:
    static bool isExistenceNetwork();
};

inline constexpr const char* kNoNetworkToast = "网络无法连接，请检查网络";
