// UTF-16 length and UTF-16 substring of UTF-8 text: ours against ICU in the same run.
//
// The text is about 100 KB of UTF-8: Chinese sentences with ASCII words and astral emoji mixed in.
// Our functions take the UTF-8 text and give a count or UTF-8 text. So does each ICU reference, so its
// work includes the conversion from UTF-8 (and, for the substring, back to UTF-8):
//   Length/ICU_UnicodeString   UnicodeString::fromUTF8(text).length()
//   Length/ICU_Preflight       u_strFromUTF8 with no output buffer: ICU's cheapest UTF-16 count of UTF-8
//   Substring/ICU_UnicodeString  fromUTF8(text), tempSubString(location, length), toUTF8String
//   Substring/ICU_Prebuilt     the same with the UnicodeString made once outside the loop (a caller that
//                              keeps UTF-16 text): only the cut and the conversion back are timed
// The substring is the middle third of the text, so both sides walk a third of it before the cut.
#include <benchmark/benchmark.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/ns/StringUtils.h"

namespace {

const std::string& text() {
    static const std::string t = [] {
        const std::string emoji = "\xF0\x9F\x98\x80";
        std::string s;
        while (s.size() < 100 * 1024)
            s += "本公司专业生产各类工业阀门，质量可靠，价格优惠，欢迎来电咨询 Tel 0571-8888 " + emoji +
                 "。供应商目录 supplier list ";
        return s;
    }();
    return t;
}

std::size_t units() {
    static const std::size_t n = ns::length(text());
    return n;
}

void Length_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ns::length(text()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

void Length_ICU_UnicodeString(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(icu::UnicodeString::fromUTF8(text()).length());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

void Length_ICU_Preflight(benchmark::State& state) {
    for (auto _ : state) {
        int32_t n = 0;
        UErrorCode err = U_ZERO_ERROR;
        u_strFromUTF8(nullptr, 0, &n, text().data(), static_cast<int32_t>(text().size()), &err);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

void Substring_Ours(benchmark::State& state) {
    const ns::Range r{units() / 3, units() / 3};
    for (auto _ : state) benchmark::DoNotOptimize(ns::substringWithRange(text(), r));
}

void Substring_ICU_UnicodeString(benchmark::State& state) {
    const auto loc = static_cast<int32_t>(units() / 3);
    for (auto _ : state) {
        std::string out;
        icu::UnicodeString::fromUTF8(text()).tempSubString(loc, loc).toUTF8String(out);
        benchmark::DoNotOptimize(out);
    }
}

void Substring_ICU_Prebuilt(benchmark::State& state) {
    const auto loc = static_cast<int32_t>(units() / 3);
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text());
    for (auto _ : state) {
        std::string out;
        u.tempSubString(loc, loc).toUTF8String(out);
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

BENCHMARK(Length_Ours);
BENCHMARK(Length_ICU_UnicodeString);
BENCHMARK(Length_ICU_Preflight);
BENCHMARK(Substring_Ours);
BENCHMARK(Substring_ICU_UnicodeString);
BENCHMARK(Substring_ICU_Prebuilt);

int main(int argc, char** argv) {
    std::printf("cores: %u; text: %zu bytes, %zu UTF-16 units\n", std::thread::hardware_concurrency(), text().size(),
                units());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
