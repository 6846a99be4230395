// The image host: pictures made deterministically at first use (PNG in RGB, RGBA, grey, palette and
// interlaced forms, JPEG baseline, progressive and grey, 1 × 1, 2048 × 1536, "@2x" names, a header that
// claims 30,000 × 30,000 pixels, series of generated pictures) plus a GIF and any files of a folder.
// Faults are chosen in the address, so one link can point at one: ?delay=MS before the headers,
// ?slow=MS halfway through the body, ?chunk=N bytes per write, ?nolength=1 (chunked, no length),
// ?cut=N (the connection drops after N bytes of a body announced whole), ?status=404|500,
// ?html=1 (a page with status 200), ?gzip=1, ?stall=1 (the body stops halfway for a minute).
// Handlers run on the server's threads.
#pragma once

#include <string>
#include <vector>

#include "fakes/kit/FakeServer.h"

namespace fakes {

class ImageHost {
  public:
    /// Files of `filesFolder` are served by their names beside the generated pictures.
    explicit ImageHost(std::string filesFolder = {});
    int start();
    void stop();
    /// The address of a picture: "/images/" + name, with `query` ("slow=200") when given.
    std::string url(const std::string& name, const std::string& query = {}) const;
    std::size_t requestCount(const std::string& name) const;
    FakeServer& server() { return server_; }

    /// The answer to a GET under /images/ (the tenant server mounts the same route).
    static Response answer(const RecordedRequest& request, const std::string& filesFolder);
    /// The bytes of a generated picture ("gen/7.jpg" is 640 × 480, "gen/7.png" 200 × 200); empty when unknown.
    static std::string picture(const std::string& name);
    static const std::vector<std::string>& pictureNames();

  private:
    FakeServer server_;
    std::string filesFolder_;
};

}  // namespace fakes
