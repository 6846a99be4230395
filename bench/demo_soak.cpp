// The demo's soak: the built program, headless, on its in-process demo tenant, goes round menu → 商家 → the
// first merchant → back → 供应 → 资讯 300 times in one scripted run (TD_BENCH_SMOKE=1: 3 times). A shot at
// the end of each round marks it; the program's resident memory is read from /proc as each shot appears.
// Prints the memory every 10 rounds with its growth per round since the last line, the peak, and the
// average growth per round after round 100 (what a long session keeps for good), in KiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One round, from the information screen back to it; the overlays are waited out before the next tap.
constexpr const char* kRound = R"(tap 20 42
idle 5
tap "商家"
wait-for "杭州丝绸公司1" 30
idle 5
wait 2
tap "杭州丝绸公司1"
wait-for "我的供应" 30
idle 10
wait 3
idle 10
wait 3
idle 10
tap 20 42
idle 10
wait 1
tap 20 42
idle 5
tap "供应"
wait-for "供应丝绸1号" 30
idle 5
wait 2
tap 20 42
idle 5
tap "资讯"
wait-for "头条" 30
idle 5
wait 2
shot round-%d
)";

// A field of /proc/PID/status in KiB; 0 when it cannot be read (the program ended).
long statusKiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

std::string programPath() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "tradedir").string();
}

struct Soak {
    std::vector<long> rssKiB;  // after each round
    long peakKiB = 0;
    std::string failure;
};

Soak runSoak(int rounds) {
    Soak soak;
    const fs::path dir = fs::temp_directory_path() / ("bench-demo-soak-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp");
    {
        std::ofstream script(dir / "soak.txt");
        script << "wait-for \"头条\" 40\nidle 5\n";
        char round[2048];
        for (int i = 1; i <= rounds; ++i) {
            std::snprintf(round, sizeof round, kRound, i);
            script << round;
        }
    }
    const std::string program = programPath(), scriptPath = (dir / "soak.txt").string(),
                      shots = (dir / "shots").string(), log = (dir / "log.txt").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") || v.starts_with("TMPDIR=")) continue;
        env.push_back(v);
    }
    env.push_back("TMPDIR=" + (dir / "tmp").string());
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program, "--script", scriptPath, "--out", shots};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        soak.failure = "cannot start " + program;
        return soak;
    }
    int status = 0;
    bool exited = false;
    for (int next = 1; next <= rounds && !exited;) {
        std::error_code ec;
        if (fs::exists(fs::path(shots) / ("round-" + std::to_string(next) + ".png"), ec)) {
            soak.rssKiB.push_back(statusKiB(pid, "VmRSS:"));
            soak.peakKiB = std::max(soak.peakKiB, statusKiB(pid, "VmHWM:"));
            ++next;
            continue;
        }
        exited = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!exited) ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || int(soak.rssKiB.size()) != rounds) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        soak.failure = "the soak stopped after " + std::to_string(soak.rssKiB.size()) +
                       " rounds: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    }
    fs::remove_all(dir);
    return soak;
}

void report(const Soak& soak) {
    const int rounds = int(soak.rssKiB.size());
    std::printf("%-8s %12s %18s\n", "round", "RSS (KiB)", "KiB per round");
    int last = 0;
    for (int r = 1; r <= rounds; ++r) {
        if (r != 1 && r % 10 != 0 && r != rounds) continue;
        const long rss = soak.rssKiB[size_t(r - 1)];
        const double perRound = last ? double(rss - soak.rssKiB[size_t(last - 1)]) / double(r - last) : 0.0;
        std::printf("%-8d %12ld %18.1f\n", r, rss, perRound);
        last = r;
    }
    const int from = rounds > 100 ? 100 : 1;
    if (rounds > from) {
        const double growth = double(soak.rssKiB.back() - soak.rssKiB[size_t(from - 1)]) / double(rounds - from);
        std::printf("growth after round %d: %.1f KiB per round; peak %ld KiB\n", from, growth, soak.peakKiB);
    }
}

void BM_DemoSoak(benchmark::State& state) {
    const int rounds = std::getenv("TD_BENCH_SMOKE") ? 3 : 300;
    for (auto _ : state) {
        Soak soak = runSoak(rounds);
        if (!soak.failure.empty()) {
            state.SkipWithError(soak.failure.c_str());
            return;
        }
        report(soak);
        const int from = rounds > 100 ? 100 : 1;
        state.counters["rounds"] = rounds;
        state.counters["peak_KiB"] = double(soak.peakKiB);
        state.counters["KiB_per_round"] =
            double(soak.rssKiB.back() - soak.rssKiB[size_t(from - 1)]) / double(rounds - from);
    }
}

}  // namespace

BENCHMARK(BM_DemoSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
