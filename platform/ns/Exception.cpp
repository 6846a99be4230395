/*
 * Joins name and reason once, so the noexcept what() needs no allocation.
 */
#include "platform/ns/Exception.h"

namespace ns {

Exception::Exception(std::string name, std::string reason, std::shared_ptr<Dictionary> userInfo)
    : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)) {
    what_ = name_ + ": " + reason_;
}

}  // namespace ns
