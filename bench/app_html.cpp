// The base screen's two HTML rewriters on list-cell bodies (about 2 KB) and a long detail page (about
// 100 KB), against two references measured in the same run:
//   LinearStrip  one pass over the bytes dropping everything from "<" to ">": the least work a
//                tag stripper can do
//   ICURegex     one ICU pass replacing "<[^>]*>" by nothing, UTF-8 in and out
// The pages hold paragraphs, bold runs and pictures with quoted width and height (sized pictures:
// nothing is fetched). flattenHTML removes each tag it scans from the whole working text, so its time
// grows with tags × text; webViewflattenHTML runs two expressions per picture tag and one replacement
// of the tag over the whole text.
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "screens/base/ZMBaseViewController.h"

namespace {

std::string page(std::size_t bytes) {
    std::string s;
    for (int i = 0; s.size() < bytes; ++i) {
        s += "<p>本公司专业生产各类工业阀门，<b>质量可靠</b>，价格优惠。&nbsp;欢迎来电咨询 Tel 0571-8888</p>\r\n";
        if (i % 3 == 0)
            s += "<p><img width=\"" + std::to_string(400 + i % 7 * 50) + "\" height=\"300\" src=\"http://127.0.0.1/p" +
                 std::to_string(i) + ".jpg\"></p>\r\n";
    }
    return s;
}

const std::string& cell() {
    static const std::string s = page(2 * 1024);
    return s;
}
const std::string& detail() {
    static const std::string s = page(100 * 1024);
    return s;
}

std::string linearStrip(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    bool inTag = false;
    for (char c : html) {
        if (c == '<') inTag = true;
        if (!inTag) out += c;
        if (c == '>') inTag = false;
    }
    return out;
}

std::string icuStrip(const std::string& html) {
    static const icu::UnicodeString pattern("<[^>]*>");
    UErrorCode err = U_ZERO_ERROR;
    icu::RegexMatcher matcher(pattern, icu::UnicodeString::fromUTF8(html), 0, err);
    std::string out;
    matcher.replaceAll(icu::UnicodeString(), err).toUTF8String(out);
    return out;
}

template <const std::string& (*Text)(), std::string (*Fn)(const std::string&)>
void run(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Fn(Text()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

std::string flatten(const std::string& h) { return ZMBaseViewController::flattenHTML(h); }
std::string fit(const std::string& h) { return ZMBaseViewController::webViewflattenHTML(h); }

BENCHMARK(run<cell, flatten>)->Name("Cell2KB/flattenHTML");
BENCHMARK(run<cell, fit>)->Name("Cell2KB/webViewflattenHTML");
BENCHMARK(run<cell, linearStrip>)->Name("Cell2KB/LinearStrip");
BENCHMARK(run<cell, icuStrip>)->Name("Cell2KB/ICURegex");
BENCHMARK(run<detail, flatten>)->Name("Page100KB/flattenHTML");
BENCHMARK(run<detail, fit>)->Name("Page100KB/webViewflattenHTML");
BENCHMARK(run<detail, linearStrip>)->Name("Page100KB/LinearStrip");
BENCHMARK(run<detail, icuStrip>)->Name("Page100KB/ICURegex");

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    for (const char* size : {"Cell2KB", "Page100KB"}) {
        const std::string s = size;
        for (const char* ours : {"flattenHTML", "webViewflattenHTML"}) {
            const double t = reporter.times[s + "/" + ours];
            std::printf("%s %s: %.1f x the linear pass, %.1f x the ICU pass\n", size, ours,
                        t / reporter.times[s + "/LinearStrip"], t / reporter.times[s + "/ICURegex"]);
        }
    }
    return 0;
}
