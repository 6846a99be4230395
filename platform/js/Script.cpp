/*
 * Runs scripts in a Duktape heap whose memory and running time are both bounded through Impl, the
 * user data given to the allocators and to the timeout check. evaluate() and call() set a
 * deadline, run protected, let takeResult() turn the outcome into text, and lift the deadline
 * again. Native functions are reached through one shared trampoline(), which finds the C++
 * function by a pointer stored on the script's function object.
 */
#include "platform/js/Script.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "duktape.h"
#include "platform/ns/Clock.h"

namespace js {

struct Script::Impl {
    duk_context* ctx = nullptr;
    double budget = 1.0;
    // Infinity between runs, so neither the timeout check nor pastBudget() reports anything then.
    double deadline = std::numeric_limits<double>::infinity();
    // Counts the bytes asked for, without the header in front of each block or the C library's own
    // overhead.
    std::size_t limit = 0, used = 0;
    // Held by pointer because function objects in the heap keep the address of each
    // NativeFunction, which must not move when the vector grows.
    std::vector<std::unique_ptr<NativeFunction>> natives;
};

}  // namespace js

// Called by the interpreter every few hundred thousand instructions.
extern "C" duk_bool_t td_js_exec_timeout_check(void* udata) {
    auto* impl = static_cast<js::Script::Impl*>(udata);
    // A true answer makes the interpreter stop the script with an error, which the protected call
    // returns as a failed result.
    return impl && ns::Clock::realNow() > impl->deadline;
}

namespace js {

namespace {

// Each block carries its size in front, so that the heap's total stays within the cap.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(void* udata, duk_size_t size) {
    auto* impl = static_cast<Script::Impl*>(udata);
    if (size == 0) return nullptr;
    // With a limit of 100 and 90 in use, a request for 10 passes and one for 11 is refused.
    if (impl->used + size > impl->limit) return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    impl->used += size;
    return p + kHeader;
}

void release(void* udata, void* ptr) {
    if (!ptr) return;
    auto* impl = static_cast<Script::Impl*>(udata);
    auto* p = static_cast<unsigned char*>(ptr) - kHeader;
    std::size_t size;
    std::memcpy(&size, p, sizeof size);
    impl->used -= size;
    std::free(p);
}

void* reallocate(void* udata, void* ptr, duk_size_t size) {
    if (!ptr) return allocate(udata, size);
    if (size == 0) {
        release(udata, ptr);
        return nullptr;
    }
    auto* impl = static_cast<Script::Impl*>(udata);
    auto* p = static_cast<unsigned char*>(ptr) - kHeader;
    std::size_t old;
    std::memcpy(&old, p, sizeof old);
    // Only growth is held to the cap. Going from 100 to 160 bytes with 1000 in use needs a limit
    // of at least 1060; on a refusal the old block and its header stay as they were.
    if (size > old && impl->used + (size - old) > impl->limit) return nullptr;
    auto* q = static_cast<unsigned char*>(std::realloc(p, size + kHeader));
    if (!q) return nullptr;
    std::memcpy(q, &size, sizeof size);
    impl->used = impl->used - old + size;
    return q + kHeader;
}

// Errors outside a protected call cannot be recovered from; every entry here is protected.
void fatal(void*, const char*) { std::abort(); }

// Duktape treats a key that starts with this byte as hidden, so ordinary script code cannot read
// or replace the pointer.
constexpr const char* kNativeKey =
    "\xFF"
    "native";

duk_ret_t trampoline(duk_context* ctx) {
    // Taken before anything is pushed, so it counts just the script's arguments, at indices 0 to n
    // - 1.
    duk_idx_t n = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kNativeKey);
    auto* fn = static_cast<NativeFunction*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    if (!fn) return 0;
    bool failed = false;
    bool isNull = true;
    {
        std::vector<std::string> args;
        for (duk_idx_t i = 0; i < n; ++i) args.emplace_back(duk_safe_to_string(ctx, i));
        std::optional<std::string> out;
        // A C++ exception must not travel through the interpreter's C frames; it is turned into a
        // script error below.
        try {
            out = (*fn)(args);
        } catch (...) {
            failed = true;
        }
        if (!failed && out) {
            isNull = false;
            duk_push_lstring(ctx, out->data(), out->size());
        }
    }
    // Raised only once the helper's own objects are gone (the interpreter unwinds with a long jump).
    if (failed) return DUK_RET_ERROR;
    if (isNull) duk_push_null(ctx);
    return 1;
}

Result takeResult(duk_context* ctx, duk_int_t rc) {
    Result r;
    r.ok = rc == DUK_EXEC_SUCCESS;
    // Only a successful null counts as null: a script that throws null gives ok false and the text
    // "null".
    if (r.ok && duk_is_null_or_undefined(ctx, -1)) {
        r.isNullOrUndefined = true;
    } else {
        r.value = duk_safe_to_string(ctx, -1);
    }
    duk_pop(ctx);
    return r;
}

}  // namespace

Script::Script(double budgetSeconds, std::size_t memoryLimit) : impl_(std::make_unique<Impl>()) {
    impl_->budget = budgetSeconds;
    // Set before the heap is created, because creation already allocates through the callbacks; a
    // limit too small for it leaves ctx null.
    impl_->limit = memoryLimit;
    impl_->ctx = duk_create_heap(allocate, reallocate, release, impl_.get(), fatal);
}

Script::~Script() {
    // Destroying the heap calls release(), which writes to Impl, so it happens here while impl_
    // still exists.
    if (impl_->ctx) duk_destroy_heap(impl_->ctx);
}

bool Script::isUsable() const { return impl_->ctx != nullptr; }

bool Script::pastBudget() const { return ns::Clock::realNow() > impl_->deadline; }

Result Script::evaluate(const std::string& source) {
    if (!impl_->ctx) return {false, false, "no script heap"};
    impl_->deadline = ns::Clock::realNow() + impl_->budget;
    duk_int_t rc = duk_peval_lstring(impl_->ctx, source.data(), source.size());
    // Still under the deadline, since turning the result into text can run the script's own
    // toString.
    auto r = takeResult(impl_->ctx, rc);
    impl_->deadline = std::numeric_limits<double>::infinity();
    return r;
}

Result Script::call(const std::string& name, const std::vector<std::string>& args) {
    if (!impl_->ctx) return {false, false, "no script heap"};
    duk_context* ctx = impl_->ctx;
    // Room for the arguments, the function and one spare slot.
    if (!duk_check_stack(ctx, static_cast<duk_idx_t>(args.size()) + 2)) return {false, false, "too many arguments"};
    duk_get_global_string(ctx, name.c_str());
    if (!duk_is_function(ctx, -1)) {
        // A missing global still pushes undefined, so there is a value to remove in either case.
        duk_pop(ctx);
        return {false, false, "no function " + name};
    }
    for (const auto& a : args) duk_push_lstring(ctx, a.data(), a.size());
    impl_->deadline = ns::Clock::realNow() + impl_->budget;
    duk_int_t rc = duk_pcall(ctx, static_cast<duk_idx_t>(args.size()));
    auto r = takeResult(ctx, rc);
    impl_->deadline = std::numeric_limits<double>::infinity();
    return r;
}

void Script::defineFunction(const std::string& name, NativeFunction fn) {
    if (!impl_->ctx) return;
    // Kept until the Script goes, even if the name is defined again, as a script may still hold
    // the earlier function object.
    impl_->natives.push_back(std::make_unique<NativeFunction>(std::move(fn)));
    duk_context* ctx = impl_->ctx;
    duk_push_c_function(ctx, trampoline, DUK_VARARGS);
    duk_push_pointer(ctx, impl_->natives.back().get());
    duk_put_prop_string(ctx, -2, kNativeKey);
    duk_put_global_string(ctx, name.c_str());
}

}  // namespace js
