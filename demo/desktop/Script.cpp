/*
 * Reads a test script line by line into typed steps, or stops at the first bad line with its
 * number and a reason. Lines that start with a raw command keep the rest of the line as written;
 * other lines are split into tokens and matched against the table of forms. The table drives both
 * the checks and the error texts, so a new command needs a row there, and a new argument letter a
 * case in fits(). Parsing runs no step.
 */
#include "demo/desktop/Script.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace desktop {

namespace {

// `quoted` is kept beside the text because "12" in quotes is text while a bare 12 is a number.
struct Token {
    std::string text;
    bool quoted = false;
};

bool validUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The first byte tells how many continuation bytes follow; a continuation byte in first
        // place gives -1 and is refused.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // Also refuses a character cut off by the end of the text.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
        // Keeps the first byte's payload bits. For E4 BD A0, `extra` is 2 and the mask 0x0F, so cp
        // goes 4, 0x13D, 0x4F60.
        unsigned cp = extra == 0 ? c : c & (0x3Fu >> extra);
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // Overlong forms, surrogates and values beyond Unicode are not text.
        static constexpr unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
        // The two bytes C0 80 decode to 0, below the 0x80 that a two-byte form must reach, so they
        // are refused.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Splits a line into words and "quoted text" (with \" and \\ inside quotes); a '#' outside quotes
// starts a comment that runs to the end of the line.
bool tokenize(std::string_view line, std::vector<Token>* out, std::string* error) {
    // On failure *out may already hold the tokens before the bad one, so it is not to be used
    // then.
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
                        *error = "only \\\" and \\\\ may follow a backslash in quoted text";
                        return false;
                    }
                    // The escaped character is taken here, past the test for a closing quote, so
                    // \" becomes part of the text.
                    d = line[i++];
                }
                t.text += d;
            }
            if (!closed) {
                *error = "the quoted text has no closing quote";
                return false;
            }
            // Without this, "a"b would quietly become two arguments.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') {
                *error = "quoted text must be followed by a space, a comment or the end of the line";
                return false;
            }
        } else {
            // A '#' ends a word even without a space before it: wait 2#x gives "wait" and "2".
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') {
                if (line[i] == '"') {
                    *error = "a quote in the middle of a word";
                    return false;
                }
                t.text += line[i++];
            }
        }
        // Empty quotes still make a token, which lets fits() say that the text is empty.
        out->push_back(std::move(t));
    }
    return true;
}

bool number(const Token& t, double* out) {
    if (t.quoted || t.text.empty()) return false;
    const char* begin = t.text.data();
    const char* end = begin + t.text.size();
    if (*begin == '+') {
        ++begin;  // from_chars takes no sign of its own but '-', and "+-1" is no number
        if (begin == end || *begin == '-') return false;
    }
    auto [p, ec] = std::from_chars(begin, end, *out);
    // The whole token has to be used up, so "1x" fails. from_chars accepts "inf" and "nan", which
    // the last test turns away.
    return ec == std::errc() && p == end && std::isfinite(*out);
}

// The shape of each command: what its arguments are ('n' number, 's' seconds, 'k' scale, 't' quoted text,
// 'o' an orientation's name, 'y' a key's name, 'f' a file's name: a shot's or a texts file's).
struct Form {
    // The length of `args` is also the number of arguments the command takes. The letter 'w'
    // stands for a network's name.
    const char* command;
    StepKind kind;
    const char* args;
    const char* usage;
};
// Rows with the same command are alternatives, tried from the top; "tap" has two. "pinch" with
// "nnks" takes four numbers: the point, the scale and the seconds, in that order.
constexpr Form kForms[] = {
    {"tap", StepKind::TapText, "t", "tap TEXT-IN-QUOTES"},
    {"tap", StepKind::TapPoint, "nn", "tap X Y"},
    {"drag", StepKind::Drag, "nnnns", "drag X1 Y1 X2 Y2 SECONDS"},
    {"pinch", StepKind::Pinch, "nnks", "pinch X Y SCALE SECONDS"},
    {"rotate", StepKind::Rotate, "o", "rotate portrait|upside-down|landscape-left|landscape-right"},
    {"type", StepKind::Type, "t", "type TEXT-IN-QUOTES"},
    {"return", StepKind::Return, "", "return"},
    {"key", StepKind::Key, "y", "key left|right|up|down|home|end|backspace|delete"},
    {"wait", StepKind::Wait, "s", "wait SECONDS"},
    {"wait-for", StepKind::WaitFor, "ts", "wait-for TEXT-IN-QUOTES SECONDS"},
    {"idle", StepKind::Idle, "s", "idle SECONDS"},
    {"shot", StepKind::Shot, "f", "shot NAME"},
    {"texts", StepKind::Texts, "fs", "texts NAME SECONDS"},
    {"network", StepKind::Network, "w", "network offline|wifi|cellular|machine"},
};
// Steps whose argument is the rest of the line as written (JSON holds quotes, spaces and '#').
struct RawForm {
    const char* command;
    StepKind kind;
};
// Looked up before a line is split into tokens, because the tokenizer would refuse the quotes
// inside JSON.
constexpr RawForm kRawForms[] = {{"tenant", StepKind::Tenant}, {"push", StepKind::Push}, {"relay", StepKind::Relay}};
constexpr double kMaxCoordinate = 1e6;
constexpr double kMaxScale = 100;

// "expected: " and every form of the form's command ("tap TEXT-IN-QUOTES or tap X Y").
std::string expected(const Form& form) {
    // Gathers every row of the command, so a wrong "tap" is told about both of its forms.
    std::string forms;
    for (const Form& f : kForms)
        if (std::string_view(f.command) == form.command) forms += (forms.empty() ? "" : " or ") + std::string(f.usage);
    return "expected: " + forms;
}

// Whether the tokens fit the form; on a near miss (right command) says what is wrong.
bool fits(const Form& form, const std::vector<Token>& args, Step* step, std::string* why) {
    std::string_view shape = form.args;
    // Matching counts first is what lets the loop index `args` by the shape's positions. A step
    // that fails later may be partly filled, and the caller drops it.
    if (args.size() != shape.size()) {
        *why = expected(form);
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const Token& t = args[i];
        double v = 0;
        switch (shape[i]) {
            case 't':
                if (!t.quoted) {
                    *why = expected(form) + " (text goes in double quotes)";
                    return false;
                }
                if (t.text.empty()) {
                    *why = "the quoted text is empty";
                    return false;
                }
                if (!validUTF8(t.text)) {
                    *why = "the quoted text is not valid UTF-8";
                    return false;
                }
                step->text = t.text;
                break;
            case 'o':
                if (t.quoted || std::find(std::begin(kOrientationNames), std::end(kOrientationNames), t.text) ==
                                    std::end(kOrientationNames)) {
                    *why = expected(form) + ", not \"" + t.text + "\"";
                    return false;
                }
                step->text = t.text;
                break;
            case 'y':
                if (t.quoted || std::find(std::begin(kKeyNames), std::end(kKeyNames), t.text) == std::end(kKeyNames)) {
                    *why = expected(form) + ", not \"" + t.text + "\"";
                    return false;
                }
                step->text = t.text;
                break;
            case 'w':
                if (t.quoted ||
                    std::find(std::begin(kNetworkNames), std::end(kNetworkNames), t.text) == std::end(kNetworkNames)) {
                    *why = expected(form) + ", not \"" + t.text + "\"";
                    return false;
                }
                step->text = t.text;
                break;
            case 'f':
                // Quotes are allowed round a file name, unlike the fixed names above.
                if (!isShotName(t.text)) {
                    *why = std::string(form.kind == StepKind::Texts ? "a texts file's" : "a shot's") +
                           " name is letters, digits, '-', '_' and '.' (not first), not \"" + t.text + "\"";
                    return false;
                }
                step->text = t.text;
                break;
            // The number letters share this parsing and then have their own ranges; a new letter
            // without a case of its own would also land here and be read as a number.
            default:
                if (!number(t, &v)) {
                    *why = expected(form) + "; \"" + t.text + "\" is not a number";
                    return false;
                }
                if (shape[i] == 'n' && std::fabs(v) > kMaxCoordinate) {
                    *why = "the point " + t.text + " is far off any screen";
                    return false;
                }
                if (shape[i] == 's' && (v < 0 || v > Script::kMaxSeconds)) {
                    *why = "seconds run from 0 to 3600, not " + t.text;
                    return false;
                }
                if (shape[i] == 'k' && (v <= 0 || v > kMaxScale)) {
                    *why = "a pinch's scale is above 0 and at most 100, not " + t.text;
                    return false;
                }
                // Numbers keep the order of the arguments: drag 1 2 3 4 0.5 stores 1, 2, 3, 4,
                // 0.5.
                step->numbers.push_back(v);
        }
    }
    return true;
}

}  // namespace

// With no slash allowed a name cannot lead into another folder, and with no leading '.' it cannot
// be "..". The ranges are plain ASCII, so the result does not depend on the locale.
bool isShotName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                  c == '.';
        if (!ok) return false;
    }
    return true;
}

std::optional<Script> Script::parse(std::string_view text, ScriptError* error) {
    auto fail = [&](int line, std::string message) -> std::optional<Script> {
        if (error) *error = ScriptError{line, std::move(message)};
        return std::nullopt;
    };
    if (text.size() > kMaxBytes) return fail(0, "the script is over 1 MiB");
    // An editor may save UTF-8 with a byte-order mark: it is no part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Script script;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Moves past the newline before any `continue`, so skipped lines cannot stall the loop. A
        // newline at the very end starts no further line.
        start = end + 1;
        // Blank and comment lines are counted too, so the number matches what an editor shows.
        ++lineNumber;
        // Lines may end in CR LF; a carriage return left on would become part of the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos) return fail(lineNumber, "the line holds a NUL byte");
        std::size_t first = line.find_first_not_of(" \t");
        // Lines that pass hold at least one word, which is why tokens[0] below needs no check for
        // an empty list.
        if (first == std::string_view::npos || line[first] == '#') continue;
        {
            std::string_view rest = line.substr(first);
            std::size_t wordEnd = std::min(rest.find_first_of(" \t"), rest.size());
            std::string_view word = rest.substr(0, wordEnd);
            auto raw = std::find_if(std::begin(kRawForms), std::end(kRawForms),
                                    [&](const RawForm& f) { return word == f.command; });
            if (raw != std::end(kRawForms)) {
                // Only the blanks around the argument are cut; a '#' within it stays, so a raw
                // step cannot carry a comment.
                std::string_view arg = rest.substr(wordEnd);
                std::size_t a = arg.find_first_not_of(" \t"), b = arg.find_last_not_of(" \t");
                arg = a == std::string_view::npos ? std::string_view() : arg.substr(a, b - a + 1);
                if (arg.empty()) return fail(lineNumber, "expected: " + std::string(word) + " JSON");
                if (!validUTF8(arg)) return fail(lineNumber, "the JSON is not valid UTF-8");
                script.steps.push_back(Step{raw->kind, lineNumber, {}, std::string(arg)});
                continue;
            }
        }

        std::vector<Token> tokens;
        std::string why;
        if (!tokenize(line, &tokens, &why)) return fail(lineNumber, why);
        if (tokens[0].quoted) return fail(lineNumber, "a step starts with a command, not quoted text");
        const std::string& command = tokens[0].text;
        // A copy, so `command` goes on referring to an untouched tokens[0].
        std::vector<Token> args(tokens.begin() + 1, tokens.end());
        // Tells an unknown command from a known one whose arguments are wrong, as the two get
        // different messages.
        bool known = false;
        std::optional<Step> found;
        for (const Form& form : kForms) {
            if (command != form.command) continue;
            known = true;
            Step step{form.kind, lineNumber, {}, {}};
            std::string miss;
            if (fits(form, args, &step, &miss)) {
                found = std::move(step);
                break;
            }
            // A command with two forms (tap) reports the form the arguments look like.
            if (why.empty() || (!args.empty() && args[0].quoted == (std::string_view(form.args).find('t') == 0)))
                why = miss;
        }
        if (!known) return fail(lineNumber, "unknown step \"" + command + "\"");
        // For tap 1 x the first form's complaint is replaced by the point form's, since neither
        // starts with quoted text, and the message says that "x" is not a number. For tap "" the
        // text form's complaint stays.
        if (!found) return fail(lineNumber, why);
        script.steps.push_back(std::move(*found));
    }
    return script;
}

}  // namespace desktop
