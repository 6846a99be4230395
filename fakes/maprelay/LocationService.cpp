/*
 * Answers position questions and trace batches the way a cell location host would. A form value
 * passes through DecodeField, which checks the digest, then SplitQuery, and the cell key found
 * there is looked up among the fixture cells to build the JSON answer. The setters change what
 * later requests get, while questions, traces and digest failures are collected for a test to
 * read. One mutex guards both the settings and the records, since requests arrive on other threads
 * than the test's.
 */
#include "fakes/maprelay/LocationService.h"

#include <openssl/evp.h>
#include <openssl/md5.h>

#include <cmath>
#include <cstdio>

namespace fakes::location {

namespace {

// Lower-case hex, 32 characters; the digest comparison is exact, so the letter case matters.
std::string md5Hex(const std::string& bytes) {
    unsigned char digest[16];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) out += hex[digest[i] >> 4], out += hex[digest[i] & 15];
    return out;
}

// Accepts only padded text whose length is a multiple of four; nullopt for other lengths or for
// characters outside the alphabet.
std::optional<std::string> base64Decode(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here. "YQ=="
    // decodes to 3 bytes with 2 of padding, which leaves the single byte "a".
    size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    out.resize(size_t(n) - pad);
    return out;
}

// Two fixed decimals, never an exponent: 13375585 becomes "13375585.00".
std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

}  // namespace

// In each row the first four numbers are the key a question must match in full; the point and
// radius after them are what the answer reports.
std::vector<Cell> FixtureCells() {
    // Around the first merchant (120.155 E, 30.273 N): the demo's street corner and two neighbours.
    return {
        {460, 0, 4101, 20211, 13375585.0, 3538000.0, 120},
        {460, 0, 4101, 20212, 13376120.0, 3537640.0, 300},
        {460, 1, 9320, 7710, 13374890.0, 3538420.0, 800},
    };
}

// EVP_EncodeBlock also writes a terminating null, hence the extra byte, which the resize removes.
// Five bytes need 8 Base64 characters and 9 of buffer, and the finished field has 18 characters
// with the digest part.
std::string EncodeField(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out + md5Hex(bytes).substr(5, 10);
}

// The last ten characters are the digest part and the rest is Base64, so the digest is checked
// against the decoded bytes, not the encoded text. Exactly ten characters mean an empty content,
// which still needs the right digest.
std::optional<std::string> DecodeField(const std::string& value) {
    if (value.size() < 10) return std::nullopt;
    const std::string digest = value.substr(value.size() - 10);
    auto bytes = base64Decode(value.substr(0, value.size() - 10));
    if (!bytes || md5Hex(*bytes).substr(5, 10) != digest) return std::nullopt;
    return bytes;
}

// Cuts at the first '=', so a value may contain more of them. "a=b=c&&d" gives a as "b=c" and d as
// an empty value; empty pieces are skipped and a repeated key keeps its last value.
std::map<std::string, std::string> SplitQuery(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            out[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
        }
        start = end + 1;
    }
    return out;
}

// Numbers are sent as JSON strings. The time is fixed, so equal arguments give equal text.
std::string LocationAnswer(int error, double x, double y, int radius) {
    return "{\"result\":{\"error\":\"" + std::to_string(error) +
           "\",\"time\":\"2026-12-12 20:00:00\"},\"content\":{\"point\":{\"x\":\"" + number(x) + "\",\"y\":\"" +
           number(y) + "\"},\"radius\":\"" + std::to_string(radius) + "\",\"addr\":{\"city\":\"杭州市\"}}}";
}

// Keep in step with HostileAnswer, which gives an empty body for a name it does not know and so
// would hide a misspelling.
std::vector<std::string> HostileNames() {
    return {"not_json",   "empty",        "no_content", "nan_point", "huge_radius",
            "zero_point", "string_kinds", "truncated",  "deep"};
}

std::string HostileAnswer(const std::string& name) {
    if (name == "not_json") return "<html>502</html>";
    if (name == "empty") return "";
    if (name == "no_content") return "{\"result\":{\"error\":\"161\"}}";
    if (name == "nan_point")
        return "{\"result\":{\"error\":\"161\"},\"content\":{\"point\":{\"x\":\"nan\",\"y\":\"inf\"},\"radius\":\"30\"}"
               "}";
    if (name == "huge_radius")
        return "{\"result\":{\"error\":\"161\"},\"content\":{\"point\":{\"x\":\"1e300\",\"y\":\"-1e300\"},"
               "\"radius\":\"99999999999999\"}}";
    if (name == "zero_point") return LocationAnswer(161, 0, 0, 40);
    if (name == "string_kinds") return "{\"result\":\"161\",\"content\":{\"point\":[1,2],\"radius\":{\"a\":1}}}";
    // Fifty characters end inside the "time" string, so the string and both open objects are left
    // unclosed.
    if (name == "truncated") return LocationAnswer(161, 13375585, 3538000, 40).substr(0, 50);
    // Well-formed but nested 5000 arrays deep, which strains a parser that recurses.
    if (name == "deep") return std::string(5000, '[') + std::string(5000, ']');
    return "";
}

void LocationService::setError(std::optional<int> code) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = code;
}

void LocationService::setStatus(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
}

void LocationService::setHostile(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    hostile_ = name;
}

// Returns a copy made under the lock, so the caller can walk it while new requests are added.
std::vector<LocationService::Question> LocationService::questions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return questions_;
}

std::vector<std::vector<std::string>> LocationService::traces() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return traces_;
}

int LocationService::badDigests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return badDigests_;
}

// Holds the lock throughout, so requests are handled one at a time and each sees one consistent
// set of settings. "cldc" fields are looked at first; a request that has a batch is not treated as
// a question.
RelayAnswer LocationService::answer(const RelayRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Trace batches: "cldc[0]", "cldc[1]", ...
    std::vector<std::string> trace;
    // Takes at most 20 records and stops at the first missing index: with 0, 1 and 3 present, only
    // two are read.
    for (int i = 0; i < 20; ++i) {
        auto it = request.params.find("cldc[" + std::to_string(i) + "]");
        if (it == request.params.end()) break;
        auto bytes = DecodeField(it->second);
        // One bad record refuses the whole batch, and nothing of it is kept in traces_.
        if (!bytes) {
            ++badDigests_;
            return RelayAnswer::text("{\"error\":\"digest\"}", 400);
        }
        trace.push_back(*bytes);
    }
    if (!trace.empty()) {
        traces_.push_back(trace);
        // The batch is recorded before the status is applied. The error code and hostile settings
        // have no effect on batches.
        if (status_ != 200) return RelayAnswer::text("server error", status_);
        return RelayAnswer::text("{\"result\":{\"error\":\"0\"}}");
    }
    auto bloc = request.params.find("bloc");
    if (bloc == request.params.end()) return RelayAnswer::text("{\"result\":{\"error\":\"1\"}}", 400);
    Question q;
    auto bytes = DecodeField(bloc->second);
    q.digestOk = bytes.has_value();
    if (bytes) q.params = SplitQuery(*bytes);
    // Recorded before the digest is judged, so a failed question is listed too, with digestOk
    // false and no parameters.
    questions_.push_back(q);
    if (!bytes) {
        ++badDigests_;
        return RelayAnswer::text(LocationAnswer(167, 0, 0, 0));
    }
    // Past the digest check, a failure status wins over a hostile body, and that over the error
    // code.
    if (status_ != 200) return RelayAnswer::text("server error", status_);
    if (!hostile_.empty()) return RelayAnswer::text(HostileAnswer(hostile_));
    // "mcc|mnc|lac|cell"
    int mcc = 0, mnc = 0, lac = 0, cell = 0;
    const std::string key = q.params.count("cl") ? q.params.at("cl") : "";
    // All four numbers are needed: "460|0|4101|20211" finds the first fixture cell, while
    // "460|0|4101" counts as unparsed and falls through to the refusal.
    const bool parsed = std::sscanf(key.c_str(), "%d|%d|%d|%d", &mcc, &mnc, &lac, &cell) == 4;
    for (const Cell& c : FixtureCells()) {
        if (!parsed || c.mcc != mcc || c.mnc != mnc || c.lac != lac || c.cellId != cell) continue;
        // A set error code replaces only the code; the cell's point and radius are still sent.
        return RelayAnswer::text(LocationAnswer(error_.value_or(161), c.x, c.y, c.radius));
    }
    // Unknown cell: the service cannot place it.
    return RelayAnswer::text(LocationAnswer(error_.value_or(167), 0, 0, 0));
}

std::shared_ptr<LocationService> InstallLocationService(MapRelay& relay, const std::string& path) {
    auto service = std::make_shared<LocationService>();
    // The empty host matches any host. The handler shares ownership of the service, so it lives on
    // while the route exists, even if the caller drops its pointer.
    relay.route("", path, [service](const RelayRequest& r) { return service->answer(r); });
    return service;
}

}  // namespace fakes::location
