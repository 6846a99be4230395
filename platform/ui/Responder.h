// The responder chain's base: views (and, later, view controllers and the application) answer touch
// events or pass them to their next responder, and may become first responder. Main thread only.
#pragma once
#include <vector>

#include "platform/ns/Object.h"

namespace ui {

class Touch;
class Event;
using TouchSet = std::vector<ns::Ref<Touch>>;

class Responder : public ns::Object {
  public:
    /// The next responder in the chain, or null at its end.
    virtual Responder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    /// True when this is now the first responder (the window keeps track of it).
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    virtual bool isFirstResponder() const;

    // Touches reach the hit view first; the default passes them along the chain.
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);

    /// The first responder of the whole program, or null (one at a time).
    static Responder* currentFirstResponder();
    /// Checks, in debug and sanitizer builds, that responders are made on the main thread.
    Responder();
    ~Responder() override;
};

}  // namespace ui
