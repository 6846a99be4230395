/*
 * Runs a thread's event loop: each turn fires the due timers, runs the queued performs, runs the
 * signalled sources, and then waits in ppoll until a descriptor, a timer or a wake-up needs it.
 * Items are added under the loop's mutex, from other threads too, and each belongs to a set of
 * modes; a turn takes only what matches the mode it runs in. The public calls edit those lists or
 * reach Impl::run, which repeats turns until a stop, a deadline, an empty mode or a handled source
 * ends it. Callbacks run with the mutex released, so they may change the lists or run the loop
 * again in a nested call.
 */
#include "platform/ns/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <limits>
#include <set>
#include <unordered_set>
#include <array>
#include <cxxabi.h>
#include <typeinfo>

#include "platform/ns/Clock.h"
#include "platform/ns/Date.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Guarded.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/Thread.h"
#include "platform/ns/Timer.h"

namespace ns {
using detail::invokeGuarded;
namespace {

// Stands for "no timer" and "no deadline". Being infinite, it drops out of std::min by itself:
// min(kForever, 0.25) is 0.25.
constexpr double kForever = std::numeric_limits<double>::infinity();

// Every live loop, so that moving the manual clock can wake them all. Never destroyed: loops of
// threads still running at exit unregister themselves late.
struct Registry {
    // Guards loops, which holds plain pointers: a loop takes itself out in its destructor, so a
    // pointer found under this lock is still alive.
    std::mutex m;
    std::set<RunLoop::Impl*> loops;
};
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

bool sameTarget(const PerformTarget& a, const PerformTarget& b) { return a.identity() == b.identity(); }

// Mode names are interned once: the loop's items hold them as pointers, compared by address, so a
// turn looks up no strings and adding an item copies none.
using ModeName = const std::string*;

// Returns the one address that stands for this name on every thread. The thread's four recent
// names are tried first; a miss goes to the shared set under its lock and then overwrites the
// recent slots in rotation, so a fifth name replaces the first. Names are kept for the life of the
// process.
ModeName internMode(const std::string& mode) {
    thread_local ModeName recent[4] = {};  // the few modes a thread uses, found with no lock
    thread_local unsigned next = 0;
    for (ModeName r : recent) {
        if (r && *r == mode) return r;
    }
    static auto* lock = new std::mutex;
    static auto* names = new std::unordered_set<std::string>;  // nodes never move: the pointers stay
    ModeName found;
    {
        std::lock_guard<std::mutex> g(*lock);
        found = &*names->insert(mode).first;
    }
    recent[next++ % 4] = found;
    return found;
}

// The modes of one item: nearly always one or two, kept without an allocation.
class ModeSet {
  public:
    ModeSet() = default;
    explicit ModeSet(ModeName m) { insert(m); }
    explicit ModeSet(const RunLoopModes& modes) {
        for (const auto& m : modes) insert(internMode(m));
    }
    bool contains(ModeName m) const {
        for (std::size_t i = 0; i < n_; ++i) {
            if (few_[i] == m) return true;
        }
        return !more_.empty() && std::find(more_.begin(), more_.end(), m) != more_.end();
    }
    // Ignores a mode already present. more_ is used only once few_ is full, and erase keeps it
    // that way, which is why empty() need look only at n_.
    void insert(ModeName m) {
        if (contains(m)) return;
        if (n_ < few_.size()) {
            few_[n_++] = m;
        } else {
            more_.push_back(m);
        }
    }
    void erase(ModeName m) {
        for (std::size_t i = 0; i < n_; ++i) {
            if (few_[i] != m) continue;
            // The last of few_ fills the hole, then one from more_ fills the freed end. With few_
            // {A, B} and more_ {C}, erasing A gives {B}, then {B, C} with more_ empty. Order is
            // not kept, and nothing depends on it.
            few_[i] = few_[--n_];
            if (!more_.empty()) {
                few_[n_++] = more_.back();
                more_.pop_back();
            }
            return;
        }
        auto it = std::find(more_.begin(), more_.end(), m);
        if (it != more_.end()) more_.erase(it);
    }
    bool empty() const { return n_ == 0; }

  private:
    std::array<ModeName, 2> few_{};
    std::size_t n_ = 0;
    std::vector<ModeName> more_;
};

// A vector kept by the loop between turns so that a turn allocates nothing; a nested run of the
// loop (from a callback) finds it taken and uses one of its own.
template <class T>
class Scratch {
  public:
    explicit Scratch(std::vector<T>& home) : home_(home), v_(std::move(home)) { home.clear(); }
    Scratch(const Scratch&) = delete;
    ~Scratch() {
        // Cleared first, so that the kept buffer holds no references between turns. Of the two
        // buffers a nested run can leave, the one with the larger capacity stays.
        v_.clear();
        if (home_.capacity() < v_.capacity()) home_ = std::move(v_);
    }
    std::vector<T>& operator*() { return v_; }
    std::vector<T>* operator->() { return &v_; }

  private:
    std::vector<T>& home_;
    std::vector<T> v_;
};

}  // namespace

const RunLoopModes& defaultModeList() {
    static const auto* modes = new RunLoopModes{kDefaultRunLoopMode};
    return *modes;
}

const RunLoopModes& commonModeList() {
    static const auto* modes = new RunLoopModes{kRunLoopCommonModes};
    return *modes;
}

struct RunLoop::Impl {
    // Plain timers and delayed performs share this list. isPerform marks the latter, the only ones
    // cancelDelayedPerforms may remove, and seq settles the order of timers due at the same time.
    struct TimerEntry {
        Ref<Timer> timer;
        ModeSet modes;
        std::uint64_t seq = 0;
        bool isPerform = false;
        const std::type_info* performType = nullptr;  // a delayed perform's function, to name it
        PerformTarget target;
        Selector selector;
    };
    struct SourceEntry {
        Ref<RunLoopSource> source;
        ModeSet modes;
    };
    struct FdEntry {
        Ref<FileDescriptorSource> source;
        ModeSet modes;
    };
    struct PerformEntry {
        std::function<void()> fn;
        ModeSet modes;
        PerformTarget target;
        Selector selector;
    };

    // Guards the item lists, commonModes, modeStack and seq. The scratch vectors and the
    // remembered next firing have no lock, since only the thread running the loop uses them.
    mutable std::mutex m;
    int wakeFd = -1;
    std::weak_ptr<Thread> owner;
    ModeSet commonModes{RunLoopModes{kDefaultRunLoopMode, kTrackingRunLoopMode}};
    const ModeName commonName = internMode(kRunLoopCommonModes);
    std::vector<TimerEntry> timers;
    std::vector<SourceEntry> sources;
    std::vector<FdEntry> fds;
    std::deque<PerformEntry> performs;
    std::vector<const std::string*> modeStack;  // each the mode a run() holds until it returns
    std::uint64_t seq = 0;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> waiting{false};
    // Set (before the last look at the loop's items) while the loop may block in ppoll: what is
    // added meanwhile writes the wake-up descriptor; what is added while the loop runs callbacks
    // needs no write, since the loop looks again before it blocks.
    std::atomic<bool> mayBlock{false};

    // An item added under the common name belongs to whatever commonModes holds at the time of
    // asking, not at the time of adding: such a timer fires in the tracking mode from the start,
    // and in another mode once addCommonMode names it. Call it with m held, because commonModes
    // can change.
    bool matches(const ModeSet& modes, ModeName mode) const {
        return modes.contains(mode) || (modes.contains(commonName) && commonModes.contains(mode));
    }

    void wake() const {
        std::uint64_t one = 1;
        // A full counter still wakes the loop; nothing to do on EAGAIN.
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // One read sets the counter back to zero, so any number of earlier wake-ups cost a single
    // turn. The descriptor does not block, so reading an empty counter returns at once.
    void drainWake() const {
        std::uint64_t v;
        [[maybe_unused]] ssize_t n = ::read(wakeFd, &v, sizeof v);
    }

    void removeTimer(const Timer* t) {
        std::lock_guard<std::mutex> g(m);
        // The timer removed may be the one nextFire was taken from.
        timersChanged.store(true);
        timers.erase(
            std::remove_if(timers.begin(), timers.end(), [&](const TimerEntry& e) { return e.timer.get() == t; }),
            timers.end());
    }

    void removeSourceEverywhere(const RunLoopSource* s) {
        std::lock_guard<std::mutex> g(m);
        sources.erase(
            std::remove_if(sources.begin(), sources.end(), [&](const SourceEntry& e) { return e.source.get() == s; }),
            sources.end());
    }

    void removeFdEverywhere(const FileDescriptorSource* s) {
        std::lock_guard<std::mutex> g(m);
        fds.erase(std::remove_if(fds.begin(), fds.end(), [&](const FdEntry& e) { return e.source.get() == s; }),
                  fds.end());
    }

    // Step 1 of a turn: due timers of the mode, earliest first (ties in the order they were added).
    using DueTimer = std::pair<double, std::pair<std::uint64_t, Ref<Timer>>>;
    std::vector<DueTimer> dueScratch;
    std::vector<PerformEntry> performScratch;
    std::vector<Ref<RunLoopSource>> readyScratch;
    std::vector<Ref<FileDescriptorSource>> fdScratch;
    std::vector<pollfd> pollScratch;

    // The earliest firing of the mode's timers as the last wait plan saw it; valid until a timer is
    // added, moved, removed or ends a firing (timersChanged), so that most turns look at none.
    std::atomic<bool> timersChanged{true};
    ModeName nextFireMode = nullptr;
    double nextFire = kForever;

    bool fireDueTimers(ModeName mode) {
        double now = Clock::now();
        // With nextFire at 10.0 and the clock at 9.5, the same mode has nothing due and the lock
        // is not even taken. Another mode must look for itself, because nextFire counted only the
        // timers of nextFireMode.
        if (!timersChanged.load() && mode == nextFireMode && now < nextFire) return false;
        Scratch<DueTimer> dueList(dueScratch);
        auto& due = *dueList;
        {
            std::lock_guard<std::mutex> g(m);
            for (const auto& e : timers) {
                if (!matches(e.modes, mode)) continue;
                std::lock_guard<std::mutex> tg(e.timer->mutex_);
                // A timer whose callback is still running is passed over, so a nested run started
                // from that callback does not fire it again.
                if (e.timer->valid_ && !e.timer->firing_ && e.timer->fireDate_ <= now) {
                    due.push_back({e.timer->fireDate_, {e.seq, e.timer}});
                }
            }
        }
        // Two timers due at 5.0 with seq 3 and 7 fire in that order, whatever their places in the
        // list.
        std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second.first < b.second.first;
        });
        bool handled = false;
        for (auto& d : due) handled |= d.second.second->fireFromLoop(now);
        return handled;
    }

    // Step 2: the performs queued before this step began, in the order queued.
    bool runPerforms(ModeName mode) {
        // The matching performs are moved out before the first one runs. A perform that queues
        // another therefore leaves it for the next turn and cannot keep this step going for ever.
        // It also means cancelPerforms no longer reaches those already in the batch.
        Scratch<PerformEntry> batchList(performScratch);
        auto& batch = *batchList;
        {
            std::lock_guard<std::mutex> g(m);
            for (auto it = performs.begin(); it != performs.end();) {
                if (matches(it->modes, mode)) {
                    batch.push_back(std::move(*it));
                    it = performs.erase(it);
                } else {
                    ++it;
                }
            }
        }
        bool handled = false;
        for (auto& p : batch) {
            // Checked just before the call, since an earlier perform of the batch may have
            // released this target. The entry is dropped and does not count as handled.
            if (!p.target.isAlive()) continue;
            invokeGuarded(p.fn, "a perform");
            handled = true;
        }
        return handled;
    }

    // Step 3: signalled custom sources, in the order they were added.
    bool runSources(ModeName mode) {
        Scratch<Ref<RunLoopSource>> readyList(readyScratch);
        auto& ready = *readyList;
        {
            std::lock_guard<std::mutex> g(m);
            for (const auto& e : sources) {
                if (matches(e.modes, mode) && e.source->valid_ && e.source->perform_ && e.source->signalled_.load()) {
                    ready.push_back(e.source);
                }
            }
        }
        bool handled = false;
        for (auto& s : ready) {
            // Checked again because a callback earlier in this batch may have invalidated the
            // source, or a nested run may already have served its signal. The flag is cleared
            // before the call: several signals made earlier become one call, while a signal made
            // during the callback stays for the next turn.
            if (!s->valid_.load() || !s->signalled_.exchange(false)) continue;
            invokeGuarded(s->perform_, "a run-loop source");
            handled = true;
        }
        return handled;
    }

    // What one look at the lists says about waiting. empty means the mode holds nothing valid,
    // which normally ends the run.
    struct WaitPlan {
        bool empty = true;
        bool ready = false;  // a perform or a signalled source waits: no blocking
        double nextTimer = kForever;
    };

    // `fdsOut` receives the descriptor sources to wait on.
    WaitPlan plan(ModeName mode, std::vector<Ref<FileDescriptorSource>>& fdsOut) {
        WaitPlan p;
        std::lock_guard<std::mutex> g(m);
        timersChanged.store(false);  // before the look: a change made during it is seen next turn
        for (const auto& e : timers) {
            if (!matches(e.modes, mode)) continue;
            std::lock_guard<std::mutex> tg(e.timer->mutex_);
            if (!e.timer->valid_) continue;
            p.empty = false;
            // A timer in the middle of firing, seen by a nested run from its callback, keeps the
            // mode from being empty but gives no time to wait for.
            if (!e.timer->firing_) p.nextTimer = std::min(p.nextTimer, e.timer->fireDate_);
        }
        for (const auto& e : sources) {
            if (!matches(e.modes, mode) || !e.source->valid_) continue;
            p.empty = false;
            // Signalled after this turn's sources ran (performs likewise, below): what came before
            // mayBlock was set wrote no wake-up.
            if (e.source->perform_ && e.source->signalled_.load()) p.ready = true;
        }
        for (const auto& e : fds) {
            if (!matches(e.modes, mode) || !e.source->valid_) continue;
            p.empty = false;
            // A source that wants neither reading nor writing is not polled, yet it still keeps
            // the mode from counting as empty.
            if (e.source->events_.load() & (FileDescriptorSource::kRead | FileDescriptorSource::kWrite)) {
                fdsOut.push_back(e.source);
            }
        }
        for (const auto& e : performs) {
            if (matches(e.modes, mode)) p.empty = false, p.ready = true;
        }
        // Both are overwritten by a nested run in another mode; the outer run then finds a
        // different nextFireMode and looks through its timers again.
        nextFireMode = mode;
        nextFire = p.nextTimer;
        return p;
    }

    // Waits at most `seconds` (infinity: until woken) for the wake-up descriptor or the sources'
    // descriptors, then runs the callbacks of the ready ones.
    bool waitAndHandleDescriptors(const std::vector<Ref<FileDescriptorSource>>& sources, double seconds) {
        Scratch<pollfd> pollList(pollScratch);
        auto& pfds = *pollList;
        // The wake-up descriptor is always entry 0, so entry i belongs to sources[i - 1]; the loop
        // over the results relies on this.
        pfds.push_back({wakeFd, POLLIN, 0});
        for (const auto& s : sources) {
            int ev = s->events_.load();
            short want = 0;
            if (ev & FileDescriptorSource::kRead) want |= POLLIN;
            if (ev & FileDescriptorSource::kWrite) want |= POLLOUT;
            pfds.push_back({s->fd_, want, 0});
        }
        // The wait is exact to the nanosecond: a timer due in a fraction of a millisecond (curl asks
        // for 0 or 1 ms often) must not cost a whole millisecond.
        timespec limit{};
        timespec* timeout = nullptr;
        bool noWait = false;
        if (seconds != kForever) {
            // A time already past counts as zero, and the cap keeps the conversion to time_t in
            // range. A wait of 1.5 becomes 1 s and 500000000 ns. A wait cut short by the cap does
            // no harm: run finds its deadline not yet reached and goes round again.
            double s = std::min(std::max(0.0, seconds), 1e6);
            limit.tv_sec = static_cast<time_t>(s);
            limit.tv_nsec = static_cast<long>((s - static_cast<double>(limit.tv_sec)) * 1e9);
            timeout = &limit;
            noWait = limit.tv_sec == 0 && limit.tv_nsec == 0;
        }
        if (!noWait) waiting.store(true);
        int n;
        do {
            n = ::ppoll(pfds.data(), pfds.size(), timeout, nullptr);
        } while (n < 0 && errno == EINTR && noWait);
        waiting.store(false);
        mayBlock.store(false);
        if (n <= 0) return false;
        // Emptied before the callbacks run, so a wake-up written by one of them is still there for
        // the next wait.
        if (pfds[0].revents) drainWake();
        bool handled = false;
        for (std::size_t i = 1; i < pfds.size(); ++i) {
            short r = pfds[i].revents;
            if (!r) continue;
            auto& s = sources[i - 1];
            // An earlier callback in this loop may have invalidated the source after ppoll
            // reported it.
            if (!s->valid_.load()) continue;
            int ready = 0;
            if (r & POLLIN) ready |= FileDescriptorSource::kRead;
            if (r & POLLOUT) ready |= FileDescriptorSource::kWrite;
            // An error or hang-up is passed on together with the low two bits of the events the
            // source wants, so a callback that looks only at those is still called into action.
            if (r & (POLLERR | POLLHUP | POLLNVAL)) ready |= FileDescriptorSource::kError | (s->events_.load() & 3);
            // The callback is never replaced; `sources` keeps its source alive while it runs.
            struct Call {
                FileDescriptorSource* s;
                int ready;
            } call{s.get(), ready};
            // The lambda captures a single pointer; call itself stays on this frame until the
            // callback has returned.
            if (s->callback_) invokeGuarded([c = &call] { c->s->callback_(*c->s, c->ready); }, "a descriptor source");
            handled = true;
            // A closed descriptor would report ready for ever.
            if (r & POLLNVAL) s->invalidate();
        }
        return handled;
    }

    // One run of the loop in a mode. With a finite `maxWait` it returns after at most one wait of that
    // length, so that the caller can look at its own condition again.
    RunResult run(const std::string& modeString, double clockDeadline, bool returnAfterHandled, double realDeadline,
                  bool keepWaitingWhenEmpty, double maxWait) {
        const ModeName mode = internMode(modeString);
        {
            std::lock_guard<std::mutex> g(m);
            modeStack.push_back(mode);
        }
        RunResult result;
        for (;;) {
            // Reading the request also clears it, so one stop ends one run: with nested runs, the
            // innermost. A stop made before the loop starts ends the next run before it does
            // anything.
            if (stopRequested.exchange(false)) {
                result = RunResult::Stopped;
                break;
            }
            bool handled = fireDueTimers(mode);
            handled |= runPerforms(mode);
            handled |= runSources(mode);
            // Looked at again because a callback above may have called stop; it takes precedence
            // over HandledSource.
            if (stopRequested.exchange(false)) {
                result = RunResult::Stopped;
                break;
            }
            if (handled && returnAfterHandled) {
                result = RunResult::HandledSource;
                break;
            }
            // After handled work the wait below is zero, so nobody needs to write a wake-up.
            // Otherwise the flag must go up before plan looks: an item added after that look then
            // finds it set and wakes the loop.
            if (!handled) mayBlock.store(true);
            Scratch<Ref<FileDescriptorSource>> fdList(fdScratch);
            WaitPlan p = plan(mode, *fdList);
            if (p.empty && !keepWaitingWhenEmpty) {
                mayBlock.store(false);
                result = RunResult::Finished;
                break;
            }
            double now = Clock::now();
            bool manual = Clock::isManual();
            double wait = handled || p.ready ? 0.0 : kForever;
            // On the real clock, a timer 0.25 s away and a deadline 0.1 s away give a wait of 0.1.
            // On the manual clock time does not pass by itself, so a time still ahead sets no
            // limit and the loop sleeps until wakeUpAll or another wake-up; a time already reached
            // gives zero.
            if (p.nextTimer != kForever)
                wait = std::min(wait, manual ? (p.nextTimer <= now ? 0.0 : kForever) : p.nextTimer - now);
            if (clockDeadline != kForever) {
                wait = std::min(wait, manual ? (clockDeadline <= now ? 0.0 : kForever) : clockDeadline - now);
            }
            if (realDeadline != kForever) wait = std::min(wait, realDeadline - Clock::realNow());
            wait = std::min(wait, maxWait);
            bool handledFds = waitAndHandleDescriptors(*fdList, wait);  // clears mayBlock
            if (stopRequested.exchange(false)) {
                result = RunResult::Stopped;
                break;
            }
            if (handledFds && returnAfterHandled) {
                result = RunResult::HandledSource;
                break;
            }
            // Tested only after the wait, so a run of zero seconds still does one whole pass over
            // timers, performs, sources and ready descriptors. A finite maxWait ends the run here
            // after its single wait.
            if (Clock::now() >= clockDeadline || Clock::realNow() >= realDeadline || maxWait != kForever) {
                result = RunResult::TimedOut;
                break;
            }
        }
        {
            std::lock_guard<std::mutex> g(m);
            modeStack.pop_back();
        }
        return result;
    }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {
    impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Thrown before the loop is registered, so the registry never holds a pointer to a loop that
    // failed to construct.
    if (impl_->wakeFd < 0) throw Exception(kInternalInconsistencyException, "run loop: no event descriptor");
    std::lock_guard<std::mutex> g(registry().m);
    registry().loops.insert(impl_.get());
}

RunLoop::~RunLoop() {
    {
        // Leaves the registry before the descriptor is closed: wakeUpAll writes under the same
        // lock and so cannot reach a closed descriptor, or another file that was given its number.
        std::lock_guard<std::mutex> g(registry().m);
        registry().loops.erase(impl_.get());
    }
    ::close(impl_->wakeFd);
}

Ref<RunLoop> RunLoop::current() { return Thread::current()->runLoop(); }

Ref<RunLoop> RunLoop::main() { return Thread::mainThread()->runLoop(); }

void RunLoop::wakeUpAll() {
    std::lock_guard<std::mutex> g(registry().m);
    for (auto* l : registry().loops) l->wake();
}

void RunLoop::addCommonMode(const std::string& mode) {
    {
        std::lock_guard<std::mutex> g(impl_->m);
        impl_->commonModes.insert(internMode(mode));
        // Timers under the common name may now match a mode for which the remembered nextFire did
        // not count them.
        impl_->timersChanged.store(true);
    }
    wakeIfWaiting();
}

// The mode of the innermost run, or an empty string while the loop is not running.
std::string RunLoop::currentMode() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->modeStack.empty() ? std::string() : *impl_->modeStack.back();
}

void RunLoop::addTimer(const Ref<Timer>& timer, const std::string& mode) {
    if (!timer) throw Exception(kInvalidArgumentException, "addTimer: nil timer");
    // Needs the loop to be owned by a shared pointer, as do the other calls that use
    // shared_from_this.
    auto self = std::static_pointer_cast<RunLoop>(shared_from_this());
    {
        // This lock is released before the loop's is taken, because the loop's turn takes them in
        // the opposite order.
        std::lock_guard<std::mutex> tg(timer->mutex_);
        auto other = timer->loop_.lock();
        if (other && other != self)
            throw Exception(kInvalidArgumentException, "addTimer: timer is on another run loop");
        if (!timer->valid_) return;
        timer->loop_ = self;
    }
    {
        std::lock_guard<std::mutex> g(impl_->m);
        auto it = std::find_if(impl_->timers.begin(), impl_->timers.end(),
                               [&](const Impl::TimerEntry& e) { return e.timer == timer; });
        impl_->timersChanged.store(true);
        if (it != impl_->timers.end()) {
            // Adding a timer again only adds a mode. It keeps one entry and its seq, so it does
            // not fire twice in a turn.
            it->modes.insert(internMode(mode));
        } else {
            Impl::TimerEntry e;
            e.timer = timer;
            e.modes.insert(internMode(mode));
            e.seq = impl_->seq++;
            impl_->timers.push_back(std::move(e));
            impl_->timersChanged.store(true);
        }
    }
    wakeIfWaiting();
}

// Goes by matching, not by the name used when adding: a timer added under the common name is
// reported for the default mode too.
bool RunLoop::containsTimer(const Ref<Timer>& timer, const std::string& mode) const {
    std::lock_guard<std::mutex> g(impl_->m);
    for (const auto& e : impl_->timers) {
        if (e.timer == timer && impl_->matches(e.modes, internMode(mode))) return true;
    }
    return false;
}

void RunLoop::addSource(const Ref<RunLoopSource>& source, const std::string& mode) {
    if (!source) throw Exception(kInvalidArgumentException, "addSource: nil source");
    if (!source->isValid()) return;
    {
        std::lock_guard<std::mutex> sg(source->mutex_);
        auto self = std::static_pointer_cast<RunLoop>(shared_from_this());
        bool known = false;
        // Unlike a timer or a descriptor source, a source may be on several loops. It keeps a weak
        // reference to each, entered once, so it does not keep a loop alive.
        for (auto& w : source->loops_) known |= w.lock() == self;
        if (!known) source->loops_.push_back(self);
    }
    {
        std::lock_guard<std::mutex> g(impl_->m);
        auto it = std::find_if(impl_->sources.begin(), impl_->sources.end(),
                               [&](const Impl::SourceEntry& e) { return e.source == source; });
        if (it != impl_->sources.end()) {
            it->modes.insert(internMode(mode));
        } else {
            impl_->sources.push_back({source, ModeSet(internMode(mode))});
        }
    }
    wakeIfWaiting();
}

void RunLoop::removeSource(const Ref<RunLoopSource>& source, const std::string& mode) {
    {
        std::lock_guard<std::mutex> g(impl_->m);
        for (auto it = impl_->sources.begin(); it != impl_->sources.end(); ++it) {
            if (it->source != source) continue;
            // Removes exactly the name given: a source added under the common name stays when it
            // is removed from the default mode. The entry goes with its last mode.
            it->modes.erase(internMode(mode));
            if (it->modes.empty()) impl_->sources.erase(it);
            break;
        }
    }
    wakeIfWaiting();
}

bool RunLoop::containsSource(const Ref<RunLoopSource>& source, const std::string& mode) const {
    std::lock_guard<std::mutex> g(impl_->m);
    for (const auto& e : impl_->sources) {
        if (e.source == source && impl_->matches(e.modes, internMode(mode))) return true;
    }
    return false;
}

void RunLoop::addFileDescriptorSource(const Ref<FileDescriptorSource>& source, const std::string& mode) {
    if (!source) throw Exception(kInvalidArgumentException, "addFileDescriptorSource: nil source");
    auto self = std::static_pointer_cast<RunLoop>(shared_from_this());
    {
        std::lock_guard<std::mutex> sg(source->mutex_);
        auto other = source->loop_.lock();
        if (other && other != self) {
            throw Exception(kInvalidArgumentException, "addFileDescriptorSource: source is on another run loop");
        }
        if (!source->valid_) return;
        source->loop_ = self;
    }
    {
        std::lock_guard<std::mutex> g(impl_->m);
        auto it = std::find_if(impl_->fds.begin(), impl_->fds.end(),
                               [&](const Impl::FdEntry& e) { return e.source == source; });
        if (it != impl_->fds.end()) {
            it->modes.insert(internMode(mode));
        } else {
            impl_->fds.push_back({source, ModeSet(internMode(mode))});
        }
    }
    wakeIfWaiting();
}

void RunLoop::removeFileDescriptorSource(const Ref<FileDescriptorSource>& source, const std::string& mode) {
    bool gone = false;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        for (auto it = impl_->fds.begin(); it != impl_->fds.end(); ++it) {
            if (it->source != source) continue;
            it->modes.erase(internMode(mode));
            if (it->modes.empty()) {
                impl_->fds.erase(it);
                gone = true;
            }
            break;
        }
    }
    if (gone) {
        // Free to join another loop now.
        std::lock_guard<std::mutex> sg(source->mutex_);
        source->loop_.reset();
    }
    wakeIfWaiting();
}

// May be called from any thread; fn runs on the thread that runs the loop, in a turn whose mode
// matches. An empty fn is ignored.
void RunLoop::perform(std::function<void()> fn, const RunLoopModes& modes, PerformTarget target, Selector selector) {
    if (!fn) return;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        impl_->performs.push_back({std::move(fn), ModeSet(modes), std::move(target), std::move(selector)});
    }
    wakeIfWaiting();
}

void RunLoop::cancelPerforms(const PerformTarget& target, const std::optional<Selector>& selector) {
    std::deque<Impl::PerformEntry> dropped;  // destroyed outside the lock: their captures may be anything
    // Declared after dropped, so it is destroyed first and the mutex is free when the captures go.
    std::lock_guard<std::mutex> g(impl_->m);
    for (auto it = impl_->performs.begin(); it != impl_->performs.end();) {
        if (sameTarget(it->target, target) && (!selector || *selector == it->selector)) {
            dropped.push_back(std::move(*it));
            it = impl_->performs.erase(it);
        } else {
            ++it;
        }
    }
}

void RunLoop::performAfterDelay(std::function<void()> fn, double delay, const RunLoopModes& modes, PerformTarget target,
                                Selector selector) {
    if (!fn) return;
    // Read before fn is moved into the timer's lambda, since a moved-from function no longer names
    // its target reliably. Type information lives as long as the program, so the entry may keep
    // its address.
    const std::type_info& type = fn.target_type();
    auto timer =
        std::make_shared<Timer>(Clock::now() + std::max(0.0, delay), 0.0, false, [fn = std::move(fn), target](Timer&) {
            // Asked when the timer fires, not when it is set, so a perform whose target has gone
            // in the meantime does nothing.
            if (target.isAlive()) fn();
        });
    // Set without the timer's lock, as no other thread can know the new timer yet. The entry is
    // built here and not by addTimer because it carries the perform's target, selector and type.
    timer->loop_ = std::static_pointer_cast<RunLoop>(shared_from_this());
    {
        std::lock_guard<std::mutex> g(impl_->m);
        Impl::TimerEntry e;
        e.timer = timer;
        e.modes = ModeSet(modes);
        e.seq = impl_->seq++;
        e.isPerform = true;
        e.performType = &type;
        e.target = std::move(target);
        e.selector = std::move(selector);
        impl_->timers.push_back(std::move(e));
        impl_->timersChanged.store(true);
    }
    wakeIfWaiting();
}

void RunLoop::cancelDelayedPerforms(const PerformTarget& target, const std::optional<Selector>& selector) {
    std::vector<Ref<Timer>> cancelled;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        for (auto it = impl_->timers.begin(); it != impl_->timers.end();) {
            if (it->isPerform && sameTarget(it->target, target) && (!selector || *selector == it->selector)) {
                cancelled.push_back(it->timer);
                it = impl_->timers.erase(it);
                impl_->timersChanged.store(true);
            } else {
                ++it;
            }
        }
    }
    // Done after the loop's lock is released: detach takes the same mutex, which one thread cannot
    // lock twice.
    for (auto& t : cancelled) t->invalidate();
}

RunLoop::RunResult RunLoop::runMode(const std::string& mode, double seconds, bool returnAfterSourceHandled) {
    auto owner = impl_->owner.lock();
    if (owner && owner != Thread::current()) {
        throw Exception(kInternalInconsistencyException, "runMode: a run loop runs only on its own thread");
    }
    // Very large and NaN times mean no deadline, and negative ones mean now. At clock 100, 2.5
    // seconds gives 102.5 and -3 gives 100.
    double deadline = seconds >= 1e15 || std::isnan(seconds) ? kForever : Clock::now() + std::max(0.0, seconds);
    return impl_->run(mode, deadline, returnAfterSourceHandled, kForever, false, kForever);
}

// A nil date means one pass without blocking. False says only that the mode had nothing to wait
// for; a timeout or a stop returns true.
bool RunLoop::runModeBeforeDate(const std::string& mode, const Ref<Date>& limitDate) {
    double seconds = limitDate ? limitDate->timeIntervalSinceNow() : 0.0;
    return runMode(mode, seconds, true) != RunResult::Finished;
}

void RunLoop::run() {
    for (;;) {
        RunResult r = runMode(kDefaultRunLoopMode, kForever, false);
        if (r == RunResult::Finished || r == RunResult::Stopped) return;
    }
}

void RunLoop::runUntilDate(const Ref<Date>& limitDate) {
    double seconds = limitDate ? limitDate->timeIntervalSinceNow() : 0.0;
    runMode(kDefaultRunLoopMode, seconds, false);
}

// The timeout runs on the real clock, so it still ends the wait while the manual clock stands
// still. The predicate is asked before the time is checked, so one that is already true succeeds
// even with a timeout of zero. A stop ends the wait early with whatever the predicate says then.
bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    auto owner = impl_->owner.lock();
    if (owner && owner != Thread::current()) {
        throw Exception(kInternalInconsistencyException, "runUntil: a run loop runs only on its own thread");
    }
    double realDeadline = Clock::realNow() + std::max(0.0, timeoutSeconds);
    const std::string mode = kDefaultRunLoopMode;
    while (!predicate()) {
        if (Clock::realNow() >= realDeadline) return false;
        // Short waits: the predicate may turn on another thread without waking this loop.
        RunResult r = impl_->run(mode, kForever, true, realDeadline, true, 0.005);
        if (r == RunResult::Stopped) return predicate();
    }
    return true;
}

void RunLoop::detach(const Timer* t) { impl_->removeTimer(t); }

void RunLoop::timerChanged() { impl_->timersChanged.store(true); }

void RunLoop::detach(const RunLoopSource* s) { impl_->removeSourceEverywhere(s); }

void RunLoop::detach(const FileDescriptorSource* s) { impl_->removeFdEverywhere(s); }

void RunLoop::setOwner(const Ref<Thread>& thread) { impl_->owner = thread; }

void RunLoop::stop() {
    // Set before the wake-up; in the other order the loop could wake, find no request and block
    // again.
    impl_->stopRequested.store(true);
    wakeUp();
}

void RunLoop::wakeUp() { impl_->wake(); }

void RunLoop::wakeIfWaiting() {
    // Skips the write while the loop is busy with callbacks, since it looks at its lists again
    // before it blocks.
    if (impl_->mayBlock.load()) impl_->wake();
}

bool RunLoop::isWaiting() const { return impl_->waiting.load(); }

// Counts performs of all modes, even ones the current mode would not run, but not delayed
// performs, which are kept as timers.
bool RunLoop::hasQueuedPerforms() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return !impl_->performs.empty();
}

namespace {

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The result is allocated with malloc and must go to std::free, which accepts null. When
    // demangling fails, the raw name is used.
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return name;
}

}  // namespace

// Empties the loop and describes each timer, delayed perform and source that was still valid, so
// that a test can be told what it left behind.
std::vector<std::string> RunLoop::clearForTesting() {
    std::vector<Impl::TimerEntry> timers;
    std::vector<Impl::SourceEntry> sources;
    std::vector<Impl::FdEntry> fds;
    std::deque<Impl::PerformEntry> performs;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        // Swapped out under the lock and handled after it, so that invalidating an item can come
        // back into the loop through detach; it then finds the lists already empty.
        timers.swap(impl_->timers);
        sources.swap(impl_->sources);
        fds.swap(impl_->fds);
        performs.swap(impl_->performs);
        impl_->commonModes = ModeSet{RunLoopModes{kDefaultRunLoopMode, kTrackingRunLoopMode}};  // addCommonMode undone
        impl_->timersChanged.store(true);
    }
    // A stop that no run has consumed would end the next test's first run at once.
    impl_->stopRequested.store(false);
    std::vector<std::string> left;
    const double now = Clock::now();
    for (auto& e : timers) {
        Timer& t = *e.timer;
        if (!t.isValid()) continue;
        if (e.isPerform && !e.target.isAlive()) {  // its owner is gone: it would never run
            t.invalidate();
            continue;
        }
        char due[96];
        // Gives, for example, "due in 0.250 s, repeating every 1.000000 s"; a time already past
        // shows as negative. Text longer than the buffer is cut off. The temporary string lives
        // until the call has returned.
        std::snprintf(due, sizeof due, "due in %.3f s%s", t.fireDate() - now,
                      t.repeats() ? (", repeating every " + std::to_string(t.timeInterval()) + " s").c_str() : "");
        // A delayed perform's timer holds the wrapping lambda from performAfterDelay, whose type
        // would say nothing about the caller, so the type recorded in the entry is used.
        const std::type_info& type = e.isPerform && e.performType ? *e.performType : t.callback_.target_type();
        left.push_back(std::string(e.isPerform ? "a delayed perform " : "a timer ") + due + ": " + typeName(type));
        t.invalidate();
    }
    for (auto& e : sources) {
        if (!e.source->isValid()) continue;
        left.push_back(e.source->perform_ ? "a source: " + typeName(e.source->perform_.target_type())
                                          : std::string("a port (a source that never fires)"));
        e.source->invalidate();
    }
    for (auto& e : fds) {
        if (!e.source->isValid()) continue;
        left.push_back("a descriptor source on fd " + std::to_string(e.source->fd()) + ": " +
                       typeName(e.source->callback_.target_type()));
        e.source->invalidate();
    }
    // Queued performs are dropped unrun and not named: each is one-shot work for the next turn (often a
    // worker's answer or a teardown's last word racing the end of the test), which would otherwise run
    // inside the next test. What outlives a turn (timers, delayed performs, sources) is the test's fault.
    performs.clear();
    return left;
}

std::string RunLoop::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<RunLoop: %p>", static_cast<const void*>(this));
    return buf;
}

}  // namespace ns
