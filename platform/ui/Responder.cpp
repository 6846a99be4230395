/*
 * Holds the program's single first responder in one file-wide pointer, and passes touches to the
 * next responder until an override takes them or the chain ends.
 */
#include "platform/ui/Responder.h"

#include "platform/ns/ThreadContract.h"

namespace ui {

namespace {
Responder* gFirst = nullptr;
}

Responder* Responder::currentFirstResponder() { return gFirst; }

Responder::Responder() { NS_ASSERT_MAIN_THREAD("Responder"); }

Responder::~Responder() {
    // The pointer owns nothing, so a dying first responder must clear it or it would dangle.
    if (gFirst == this) gFirst = nullptr;
}

bool Responder::becomeFirstResponder() {
    if (gFirst == this) return true;
    if (!canBecomeFirstResponder()) return false;
    // The current holder has to give way first; if it refuses, this responder does not take over
    // and the caller gets false.
    if (gFirst && !gFirst->resignFirstResponder()) return false;
    gFirst = this;
    return true;
}

bool Responder::resignFirstResponder() {
    if (gFirst != this) return true;
    if (!canResignFirstResponder()) return false;
    gFirst = nullptr;
    return true;
}

bool Responder::isFirstResponder() const { return gFirst == this; }

void Responder::touchesBegan(const TouchSet& t, Event* e) {
    if (auto* n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const TouchSet& t, Event* e) {
    if (auto* n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const TouchSet& t, Event* e) {
    if (auto* n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const TouchSet& t, Event* e) {
    if (auto* n = nextResponder()) n->touchesCancelled(t, e);
}

}  // namespace ui
