/*
 * Gives threads shared objects and finds the calling thread's own through a thread-local slot.
 * run() fills that slot for threads started here; current() makes an object for others, and the
 * first one made registers as the main thread if none is set. States go from NotStarted through
 * Executing to Finished, or from Foreign to Finished at thread exit.
 */
#include "platform/ns/Thread.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>

#include "platform/ns/Exception.h"
#include "platform/ns/Guarded.h"
#include "platform/ns/RunLoop.h"

namespace ns {
namespace {

struct Globals {
    // Guards main; mainRaw is stored under it too, so that both change together.
    std::mutex m;
    Ref<Thread> main;
    std::atomic<const Thread*> mainRaw{nullptr};  // for the frequent isMainThread() without the lock
};
// Never destroyed: threads still running at exit may ask for the main thread.
Globals& globals() {
    static auto* g = new Globals;
    return *g;
}

// The calling thread's object; a thread we did not start gets one on first use and it is marked
// finished when the thread exits.
struct Current {
    Ref<Thread> thread;
    std::function<void()> onExit;
    // The thread member is still held while this body runs, so the raw pointer in onExit is valid
    // even if nobody else keeps the object.
    ~Current() {
        if (onExit) onExit();
    }
};
thread_local Current tlsCurrent;

void nameSystemThread(const std::string& name) {
    // Linux refuses names above 16 bytes, closing null included.
    std::string shortName = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace

Thread::Thread() = default;
Thread::~Thread() = default;

Ref<Thread> Thread::thread(std::function<void()> body) {
    auto t = std::make_shared<Thread>();
    t->body_ = std::move(body);
    return t;
}

Ref<Thread> Thread::detachNewThread(std::function<void()> body, std::string name) {
    auto t = thread(std::move(body));
    // No lock needed: no other thread knows the object yet.
    if (!name.empty()) t->name_ = std::move(name);
    t->start();
    return t;
}

Ref<Thread> Thread::current() {
    if (!tlsCurrent.thread) {
        auto t = std::make_shared<Thread>();
        t->state_.store(State::Foreign);
        t->id_ = std::this_thread::get_id();
        tlsCurrent.thread = t;
        Thread* raw = t.get();
        tlsCurrent.onExit = [raw] { raw->state_.store(State::Finished); };
        std::lock_guard<std::mutex> g(globals().m);
        if (!globals().main) {
            globals().main = t;
            globals().mainRaw.store(t.get());
        }
    }
    return tlsCurrent.thread;
}

Ref<Thread> Thread::mainThread() {
    {
        std::lock_guard<std::mutex> g(globals().m);
        if (globals().main) return globals().main;
    }
    // Called with the lock released, because current() takes the same non-recursive mutex.
    current();
    std::lock_guard<std::mutex> g(globals().m);
    return globals().main;
}

bool Thread::isMainThread() {
    const Thread* me = current().get();
    return me == globals().mainRaw.load();
}

bool Thread::isMain() const {
    // Called for its side effect: it makes sure a main thread is set before the comparison.
    mainThread();
    return this == globals().mainRaw.load();
}

void Thread::setMainThreadToCurrent() {
    auto t = current();
    std::lock_guard<std::mutex> g(globals().m);
    globals().main = t;
    globals().mainRaw.store(t.get());
}

void Thread::sleepForTimeInterval(double seconds) {
    // Zero, negative and NaN values return at once.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void Thread::start() {
    State expected = State::NotStarted;
    // The exchange lets one of several concurrent callers through; finished and foreign threads
    // are refused as well.
    if (!state_.compare_exchange_strong(expected, State::Executing)) {
        throw Exception(kInvalidArgumentException, "Thread::start: the thread was already started");
    }
    // Without this, mainThread() called on the new thread could return null, since run() fills the
    // slot and current() then registers nothing.
    mainThread();  // the starting thread is the main one if nobody was yet
    // The captured reference keeps the object alive when the caller drops its own.
    auto self = std::static_pointer_cast<Thread>(shared_from_this());
    std::thread([self] { self->run(); }).detach();
}

void Thread::run() {
    auto self = std::static_pointer_cast<Thread>(shared_from_this());
    {
        // setName() compares id_ under the same lock, so a name set earlier is applied here and a
        // later one there.
        std::lock_guard<std::mutex> g(mutex_);
        id_ = std::this_thread::get_id();
        if (!name_.empty()) nameSystemThread(name_);
    }
    // Before the body, so that current() inside it finds this object.
    tlsCurrent.thread = self;
    detail::invokeGuarded(body_, "a thread body");
    body_ = nullptr;  // its captures go away on this thread
    state_.store(State::Finished);
    tlsCurrent.thread.reset();
}

std::string Thread::name() const {
    std::lock_guard<std::mutex> g(mutex_);
    return name_;
}

void Thread::setName(std::string name) {
    std::lock_guard<std::mutex> g(mutex_);
    name_ = std::move(name);
    if (id_ == std::this_thread::get_id()) nameSystemThread(name_);
}

Ref<RunLoop> Thread::runLoop() {
    // Held throughout, so concurrent first callers get the same loop.
    std::lock_guard<std::mutex> g(mutex_);
    if (!runLoop_) {
        runLoop_ = std::make_shared<RunLoop>();
        runLoop_->setOwner(std::static_pointer_cast<Thread>(shared_from_this()));
    }
    return runLoop_;
}

std::string Thread::description() const {
    char buf[160];
    std::string n = name();
    std::snprintf(buf, sizeof buf, "<Thread: %p>{name = %s, main = %d}", static_cast<const void*>(this),
                  n.empty() ? "(null)" : n.c_str(), isMain() ? 1 : 0);
    return buf;
}

}  // namespace ns
