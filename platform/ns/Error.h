// A failure as a value: a domain, a code and a user-info dictionary (with the localized
// description and the underlying error under the platform's keys).
#pragma once

#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"

namespace ns {

inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kDebugDescriptionErrorKey = "NSDebugDescription";
inline constexpr const char* kFilePathErrorKey = "NSFilePath";
inline constexpr const char* kURLErrorKey = "NSErrorFailingURLKey";
inline constexpr const char* kErrorFailingURLStringKey = "NSErrorFailingURLStringKey";

inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

class Error final : public Object {
  public:
    Error(std::string domain, long code, Ref<Dictionary> userInfo = nullptr)
        : domain_(std::move(domain)),
          code_(code),
          userInfo_(userInfo ? std::move(userInfo) : Dictionary::dictionary()) {}

    static Ref<Error> make(std::string domain, long code, Ref<Dictionary> userInfo = nullptr) {
        return std::make_shared<Error>(std::move(domain), code, std::move(userInfo));
    }
    /// An error whose user info holds just a localized description.
    static Ref<Error> withDescription(std::string domain, long code, std::string description);

    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    const Ref<Dictionary>& userInfo() const { return userInfo_; }
    /// The user info's description, else "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;
    std::string localizedFailureReason() const;
    Ref<Error> underlyingError() const;

    std::string description() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override { return std::hash<std::string>{}(domain_) ^ static_cast<std::size_t>(code_); }

  private:
    std::string domain_;
    long code_;
    Ref<Dictionary> userInfo_;
};

}  // namespace ns
