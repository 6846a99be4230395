/*
 * Checks how proxy auto-configuration answers and scripts turn into proxy lists. Answer strings
 * are parsed directly, while the script tests go through a fixture that swaps in a fixed name
 * resolver and captures the log, then runs the script with a time budget. Both paths end in
 * describe(), which flattens the resulting list to one string, so that a whole list is compared at
 * once. Further tests cover scripts that fail, loop or are too long, and the wildcard matcher's
 * running time.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/cfnet/ProxyAutoConfiguration.h"
#include "platform/cfnet/ProxySettings.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "tests/support/Sanitized.h"

namespace {

// Gives "type host:port" for a proxy and the bare type for a direct connection, joined by
// semicolons without spaces. A null list reads "nil" and an empty one "", so the two cannot be
// mistaken for each other.
std::string describe(const ns::Ref<ns::Array>& list) {
    if (!list) return "nil";
    std::string out;
    for (std::size_t i = 0; i < list->count(); ++i) {
        auto d = std::dynamic_pointer_cast<ns::Dictionary>(list->objectAtIndex(i));
        auto* type = ns::asString(d->objectForStringKey(cfnet::kProxyTypeKey));
        auto* host = ns::asString(d->objectForStringKey(cfnet::kProxyHostNameKey));
        // The port is read only beside a host, so an entry with a host must also carry a number
        // under the port key.
        auto* port = ns::as<ns::Number>(d->objectForStringKey(cfnet::kProxyPortNumberKey));
        if (!out.empty()) out += ";";
        out += *type;
        if (host) out += " " + *host + ":" + std::to_string(port->intValue());
    }
    return out;
}

struct AnswerCase {
    const char* answer;
    const char* expected;
};

// Entries that cannot be used are dropped and the rest keep their order: "PROXY nohost; DIRECT"
// leaves just the direct entry. When nothing usable remains the list is null, not empty. Keywords
// match in any case, and ports 0, 70000 and 8x are refused as out of range or not a number.
TEST(PACAnswer, ParsesEachUsableEntryInOrder) {
    for (const AnswerCase& c : {
             AnswerCase{"DIRECT", "kCFProxyTypeNone"},
             AnswerCase{"PROXY p.example:8080", "kCFProxyTypeHTTP p.example:8080"},
             AnswerCase{"  proxy a:1 ;  SOCKS b:2; DIRECT ",
                        "kCFProxyTypeHTTP a:1;kCFProxyTypeSOCKS b:2;kCFProxyTypeNone"},
             AnswerCase{"SOCKS5 s:1080", "kCFProxyTypeSOCKS s:1080"},
             AnswerCase{"HTTPS h:443", "kCFProxyTypeHTTPS h:443"},
             AnswerCase{"PROXY nohost; DIRECT", "kCFProxyTypeNone"},
             AnswerCase{"PROXY h:0", "nil"},
             AnswerCase{"PROXY h:70000", "nil"},
             AnswerCase{"PROXY h:8x", "nil"},
             AnswerCase{"DIRECT extra", "nil"},
             AnswerCase{"", "nil"},
             AnswerCase{";;;", "nil"},
             AnswerCase{"banana", "nil"},
         }) {
        EXPECT_EQ(describe(cfnet::proxiesFromPACAnswer(c.answer)), c.expected) << c.answer;
    }
}

class PACScript : public ::testing::Test {
  protected:
    void SetUp() override {
        // Fixed answers keep the results independent of the machine's own name lookup. A host
        // outside this small table counts as unresolvable.
        cfnet::setPACResolverForTesting([](const std::string& host) -> std::optional<std::string> {
            if (host == "intranet.corp" || host == "intranet") return "10.1.2.3";
            if (host == "www.example.com") return "93.184.216.34";
            return std::nullopt;
        });
        // Called here for its side effect: capture starts afresh, so lines logged earlier are not
        // counted by the test.
        ns::captureLogForTesting();
    }
    // The resolver is set through a free function and not held by the fixture, so it would outlast
    // the test if it were not taken out.
    void TearDown() override { cfnet::setPACResolverForTesting(nullptr); }

    // The budget is in seconds. The error pointer may be left null by tests that look at the list
    // alone.
    std::string run(const std::string& script, const std::string& address, ns::Ref<ns::Error>* error = nullptr,
                    double budget = 1.0) {
        return describe(
            cfnet::copyProxiesForAutoConfigurationScript(script, ns::URL::withString(address), error, budget));
    }
};

struct HelperCase {
    const char* condition;  // an expression over url and host
    const char* address;
    bool expected;
};

TEST_F(PACScript, StandardHelpersAnswerAsScriptsExpect) {
    for (const HelperCase& c : {
             HelperCase{"isPlainHostName(host)", "http://intranet/x", true},
             HelperCase{"isPlainHostName(host)", "http://www.example.com/", false},
             HelperCase{"dnsDomainIs(host, '.example.com')", "http://www.example.com/", true},
             HelperCase{"dnsDomainIs(host, '.example.com')", "http://example.org/", false},
             HelperCase{"localHostOrDomainIs(host, 'intranet.corp')", "http://intranet/", true},
             HelperCase{"localHostOrDomainIs(host, 'intranet.corp')", "http://intranet.corp/", true},
             HelperCase{"localHostOrDomainIs(host, 'intranet.corp')", "http://intranet.other/", false},
             HelperCase{"isResolvable(host)", "http://www.example.com/", true},
             HelperCase{"isResolvable(host)", "http://nowhere.invalid/", false},
             HelperCase{"isInNet(host, '10.0.0.0', '255.0.0.0')", "http://intranet.corp/", true},
             HelperCase{"isInNet(host, '10.0.0.0', '255.0.0.0')", "http://www.example.com/", false},
             HelperCase{"isInNet(host, '10.0.0.0', '255.0.0.0')", "http://nowhere.invalid/", false},
             HelperCase{"isInNet('200.1.2.3', '200.1.0.0', '255.255.0.0')", "http://x/", true},
             HelperCase{"dnsResolve(host) == '10.1.2.3'", "http://intranet.corp/", true},
             HelperCase{"dnsResolve(host) === null", "http://nowhere.invalid/", true},
             HelperCase{"dnsDomainLevels(host) == 2", "http://www.example.com/", true},
             HelperCase{"shExpMatch(url, '*.example.com/*')", "http://www.example.com/a", true},
             HelperCase{"shExpMatch(host, 'www.?xample.com')", "http://www.example.com/", true},
             HelperCase{"shExpMatch(host, '*.org')", "http://www.example.com/", false},
             HelperCase{"typeof myIpAddress() == 'string'", "http://x/", true},
             HelperCase{"weekdayRange('SUN', 'SAT')", "http://x/", true},
             HelperCase{"weekdayRange('BAD')", "http://x/", false},
             HelperCase{"timeRange(0, 24)", "http://x/", true},
             HelperCase{"timeRange(0, 0, 0, 23, 59, 59, 'GMT')", "http://x/", true},
             HelperCase{"dateRange(1, 31)", "http://x/", true},
             HelperCase{"dateRange('JAN', 'DEC')", "http://x/", true},
             HelperCase{"dateRange(1995)", "http://x/", false},
         }) {
        // The condition becomes the choice between two valid answers. A helper that is undefined
        // or throws gives "nil" instead, which matches neither expected string, so it cannot pass
        // for false.
        std::string script = std::string("function FindProxyForURL(url, host) { return (") + c.condition +
                             ") ? 'PROXY yes:1' : 'DIRECT'; }";
        EXPECT_EQ(run(script, c.address), c.expected ? "kCFProxyTypeHTTP yes:1" : "kCFProxyTypeNone")
            << c.condition << " for " << c.address;
    }
}

struct FailureCase {
    const char* name;
    const char* script;
    long code;
};

// kPACErrorScript means that no value came back: a throw, a syntax error, a missing function or
// exhausted memory. kPACErrorAnswer means that the function returned, but with something that
// names no proxy. In the memory row the string doubles on each turn, reaching 2^30 characters
// after 30 turns.
TEST_F(PACScript, FailingScriptsGiveAnErrorAndALogLine) {
    for (const FailureCase& c : {
             FailureCase{"throws", "function FindProxyForURL(u, h) { throw new Error('no'); }", cfnet::kPACErrorScript},
             FailureCase{"syntax", "function FindProxyForURL(u, h) { return ", cfnet::kPACErrorScript},
             FailureCase{"missing", "function Other() { return 'DIRECT'; }", cfnet::kPACErrorScript},
             FailureCase{"garbage", "function FindProxyForURL(u, h) { return 'hello world'; }", cfnet::kPACErrorAnswer},
             FailureCase{"undefined", "function FindProxyForURL(u, h) { }", cfnet::kPACErrorAnswer},
             FailureCase{"number", "function FindProxyForURL(u, h) { return 42; }", cfnet::kPACErrorAnswer},
             FailureCase{"memory", "function FindProxyForURL(u, h) { var s = 'x'; for (;;) s += s; }",
                         cfnet::kPACErrorScript},
             FailureCase{"topLevelThrow", "throw 1;", cfnet::kPACErrorScript},
         }) {
        ns::Ref<ns::Error> e;
        EXPECT_EQ(run(c.script, "http://a/", &e), "nil") << c.name;
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->code(), c.code) << c.name;
        // Each call must hand over just the lines logged since the last one; otherwise the second
        // script would already count two.
        auto lines = ns::captureLogForTesting();
        EXPECT_EQ(lines.size(), 1u) << c.name;
    }
}

struct LoopCase {
    const char* name;
    const char* script;
};

TEST_F(PACScript, LoopingScriptsEndWithinTheirBudget) {
    // Replaces the fixture's resolver for this test. At 50 ms a lookup, about four lookups use up
    // the budget of 0.2 seconds.
    cfnet::setPACResolverForTesting([](const std::string&) -> std::optional<std::string> {
        // A resolver that blocks: its time counts against the budget.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::nullopt;
    });
    for (const LoopCase& c : {
             LoopCase{"busy", "function FindProxyForURL(u, h) { while (true) {} }"},
             LoopCase{"topLevel", "for (;;) {} function FindProxyForURL(u, h) { return 'DIRECT'; }"},
             LoopCase{"resolving", "function FindProxyForURL(u, h) { for (;;) dnsResolve('x'); }"},
         }) {
        double start = ns::Clock::realNow();
        ns::Ref<ns::Error> e;
        EXPECT_EQ(run(c.script, "http://a/", &e, 0.2), "nil") << c.name;
        double took = ns::Clock::realNow() - start;
        // Wall time, so that the resolver's waits count. A sanitizer's build with many tests at once stretches
        // the budget's checks; a budget that missed the waits would still take minutes.
        EXPECT_LT(took, testsupport::kSanitized ? 10.0 : 1.0) << c.name;
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->code(), cfnet::kPACErrorScript) << c.name;
    }
}

TEST_F(PACScript, ScriptsCannotReachOutsideTheirContext) {
    ns::Ref<ns::Error> e;
    // Where neither name is defined the answer is "undefinedundefined", which holds no proxy
    // entry, hence "nil".
    EXPECT_EQ(run("function FindProxyForURL(u, h) { return typeof require + typeof process; }", "http://a/", &e),
              "nil");
    EXPECT_EQ(run("function FindProxyForURL(u, h) { return 'PROXY ' + h + ':81'; }", "http://a.b/", &e),
              "kCFProxyTypeHTTP a.b:81");
}

TEST(ShellExpression, MatchesWithoutBacktrackingBlowUp) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    for (const Case& c :
         {Case{"abc", "abc", true}, Case{"abc", "a?c", true}, Case{"abc", "*", true}, Case{"", "*", true},
          Case{"", "?", false}, Case{"abcd", "a*d", true}, Case{"abcd", "a*c", false}, Case{"a.b.c", "*.c", true}}) {
        EXPECT_EQ(cfnet::shellExpressionMatches(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
    }
    // Thirty "a*" groups followed by a "b" that the text lacks: a matcher that backtracks through
    // every star would try an astronomical number of ways to split the 20000 letters before it
    // could say no. The two-second limit leaves ample room for one that does not.
    std::string text(20000, 'a');
    std::string pattern;
    for (int i = 0; i < 30; ++i) pattern += "a*";
    pattern += "b";
    double start = ns::Clock::realNow();
    EXPECT_FALSE(cfnet::shellExpressionMatches(text, pattern));
    EXPECT_LT(ns::Clock::realNow() - start, 2.0);
}

TEST(PACLimits, AnOversizedScriptIsRefusedUnrun) {
    ns::Ref<ns::Error> e;
    // The script is valid and the padding is plain space, so its length, over the limit by exactly
    // the function's own text, is the one reason to refuse it.
    std::string script =
        "function FindProxyForURL(u, h) { return 'DIRECT'; }" + std::string(cfnet::kPACScriptMaxLength, ' ');
    EXPECT_FALSE(cfnet::copyProxiesForAutoConfigurationScript(script, ns::URL::withString("http://a/"), &e));
    ASSERT_TRUE(e);
}

}  // namespace
