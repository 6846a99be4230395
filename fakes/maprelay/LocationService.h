// The map service's location host as the fake relay answers it: "/loc" form posts sent directly (not
// through the relay's rewrite). A "bloc" field is a position question (cell key "cl" and Wi-Fi list "wf"),
// "cldc[i]" fields are a trace batch; each value is Base64 of the question's bytes followed by characters
// 5 to 14 of their MD5 digest, which the service checks. Questions about the fixture cells (near the demo
// merchants) are answered with their position in map units and accepted (161); others with a refusal.
// Error codes other than 161, hostile answers and failure statuses are given on request. Handlers run on the relay's
// threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/maprelay/MapRelay.h"

namespace fakes::location {

struct Cell {
    int mcc;
    int mnc;
    int lac;
    int cellId;
    double x;  // map units
    double y;
    int radius;  // metres
};

/// The fixture cells, near the demo merchants.
std::vector<Cell> FixtureCells();

/// A decoded form value: its bytes when the digest matches, nullopt otherwise.
std::optional<std::string> DecodeField(const std::string& value);
/// "a=b&c=d" split into pairs (no percent-decoding: the values are sent as they are).
std::map<std::string, std::string> SplitQuery(const std::string& text);
/// The field's encoding (Base64, then the ten digest characters), for tests of the decoder.
std::string EncodeField(const std::string& bytes);

/// The location answer: error code, radius and point (map units) in the service's JSON.
std::string LocationAnswer(int error, double x, double y, int radius);
/// Hostile variants of the answer, by name ("not_json", "empty", "no_content", "nan_point", "huge_radius",
/// "zero_point", "string_kinds", "truncated", "deep").
std::vector<std::string> HostileNames();
std::string HostileAnswer(const std::string& name);

class LocationService {
  public:
    RelayAnswer answer(const RelayRequest& request);

    /// Answers every question with this error code (161 accepts); nullopt restores the normal answers.
    void setError(std::optional<int> code);
    /// Answers every question with a hostile variant; empty restores the normal answers.
    void setHostile(const std::string& name);
    /// Answers every question and trace batch (still recorded) with this HTTP status and a short text body;
    /// 200 restores the normal answers.
    void setStatus(int status);

    struct Question {
        std::map<std::string, std::string> params;  // of the decoded "bloc"
        bool digestOk = false;
    };
    std::vector<Question> questions() const;
    /// The decoded records of every trace batch, in order.
    std::vector<std::vector<std::string>> traces() const;
    int badDigests() const;

  private:
    mutable std::mutex mutex_;
    std::optional<int> error_;
    std::string hostile_;
    int status_ = 200;
    std::vector<Question> questions_;
    std::vector<std::vector<std::string>> traces_;
    int badDigests_ = 0;
};

/// Routes "/loc" of any host to a new service; returns it.
std::shared_ptr<LocationService> InstallLocationService(MapRelay& relay, const std::string& path = "/loc");

}  // namespace fakes::location
