// The system's store of microblog accounts: access to an account type is asked with options (the app
// key) and answered on a global queue; granted, the accounts of the type can be read. What the store
// holds and answers is set by the program (the demo) or a test: no account, denied, granted (with the
// accounts a platform issued) or an error, after an optional delay. Any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ns/Dictionary.h"
#include "platform/ns/Error.h"
#include "platform/ns/Object.h"

namespace accounts {

inline constexpr const char* kAccountTypeIdentifierTencentWeibo = "AccountTypeIdentifierTencentWeibo";
/// The access option that names the app asking.
inline constexpr const char* kTencentWeiboAppIdKey = "TencentWeiboAppIdKey";
inline constexpr const char* kErrorDomain = "AccountsErrorDomain";
enum : long { ErrorAccountNotFound = 6, ErrorUnknown = 1 };

struct Account {
    std::string identifier;
    std::string username;
    std::string accountType;
    // Credentials the platform issued; a social request adds them.
    std::string token;
    std::string openid;
    // The app key the access was granted to.
    std::string appKey;
};

struct AccountType : ns::Object {
    std::string identifier;
    bool accessGranted = false;
    std::string className() const override { return "ACAccountType"; }
};

class AccountStore : public ns::Object {
  public:
    enum class Mode { NoAccount, Denied, Granted, Error };
    struct Configuration {
        Mode mode = Mode::NoAccount;
        std::vector<Account> accounts;  // for Granted
        long errorCode = ErrorUnknown;  // for Error
        double delaySeconds = 0;
        bool answerTwice = false;  // a faulty store that calls the handler twice
    };
    /// What every store answers from now on.
    static void configure(Configuration configuration);
    static Configuration configuration();
    static void resetForTesting();
    /// How many access requests were asked (tests).
    static int accessRequestCount();

    std::string className() const override { return "ACAccountStore"; }

    ns::Ref<AccountType> accountTypeWithAccountTypeIdentifier(const std::string& identifier);
    using AccessHandler = std::function<void(bool granted, const ns::Ref<ns::Error>& error)>;
    /// Answers on a global queue: granted with no error; no account (error 6); denied (no error); or the
    /// configured error.
    void requestAccessToAccountsWithType(const ns::Ref<AccountType>& type, const ns::Ref<ns::Dictionary>& options,
                                         AccessHandler handler);
    /// The accounts of a type once access was granted; empty before.
    std::vector<ns::Ref<Account>> accountsWithAccountType(const ns::Ref<AccountType>& type) const;

  private:
    mutable std::mutex mutex_;
    std::vector<ns::Ref<Account>> granted_;
};

}  // namespace accounts
