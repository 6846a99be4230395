// Any bytes as a script of scripted input: refused with a line and a message, or read into steps
// whose arguments keep the limits the runner relies on (finite, in range, named files only).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "demo/desktop/Script.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    desktop::ScriptError error;
    auto script = desktop::Script::parse(text, &error);
    if (!script) {
        check(!error.message.empty() && error.line >= 0);
        return 0;
    }
    int previousLine = 0;
    for (const auto& step : script->steps) {
        check(step.line > previousLine);
        previousLine = step.line;
        for (double n : step.numbers) check(std::isfinite(n));
        switch (step.kind) {
            case desktop::StepKind::TapText:
            case desktop::StepKind::Type:
            case desktop::StepKind::WaitFor:
                check(!step.text.empty());
                break;
            case desktop::StepKind::Shot:
                check(desktop::isShotName(step.text));
                break;
            case desktop::StepKind::Wait:
            case desktop::StepKind::Idle:
                check(step.numbers.size() == 1 && step.numbers[0] >= 0 &&
                      step.numbers[0] <= desktop::Script::kMaxSeconds);
                break;
            default:
                break;
        }
    }
    return 0;
}
