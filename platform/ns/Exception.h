// Misuse of an API (a nil key, an index out of range) raises ns::Exception with the platform's
// exception name. Every other failure is a returned ns::Error. Never thrown across a thread or
// out of a run-loop callback.
#pragma once

#include <exception>
#include <memory>
#include <string>

namespace ns {

class Dictionary;

inline constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* kRangeException = "NSRangeException";
inline constexpr const char* kInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* kMallocException = "NSMallocException";
inline constexpr const char* kGenericException = "NSGenericException";

class Exception : public std::exception {
  public:
    Exception(std::string name, std::string reason, std::shared_ptr<Dictionary> userInfo = nullptr);

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    const std::shared_ptr<Dictionary>& userInfo() const { return userInfo_; }
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    std::string name_;
    std::string reason_;
    std::shared_ptr<Dictionary> userInfo_;
    std::string what_;
};

}  // namespace ns
