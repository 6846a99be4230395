// Writes every search answer and hostile variant as DIR/<family>/<name>.json (scripts/make-reply-fixtures).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fakes/maprelay/SearchAnswers.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    // The hostile list comes second, so a hostile variant with the family and name of a normal
    // answer would replace that file.
    for (const auto& list : {fakes::search::Answers(), fakes::search::HostileAnswers()}) {
        for (const auto& a : list) {
            fs::path dir = fs::path(argv[1]) / a.family;
            // Does nothing when the directory already exists, so answers of one family can share
            // it.
            fs::create_directories(dir);
            std::ofstream(dir / (a.name + ".json"), std::ios::binary) << a.body;
        }
    }
    return 0;
}
