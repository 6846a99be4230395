#include "images/FileBytes.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Closes the descriptor when the scope ends.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool writeAll(int fd, const uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= std::size_t(n);
    }
    return true;
}

}  // namespace

ns::Ref<ns::Data> readFileBytes(const std::string& path) {
    // One open and one read of the size the file has: the caches read whole pictures on every disk hit.
    // Without blocking, so that a pipe left in the cache folder answers nil instead of hanging the read.
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat about {};
    if (file.fd < 0 || ::fstat(file.fd, &about) != 0 || !S_ISREG(about.st_mode)) return nullptr;
    std::vector<uint8_t> bytes(std::size_t(about.st_size));
    std::size_t filled = 0;
    for (;;) {
        // A file that grew since fstat is read to its end all the same.
        if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
        const ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return nullptr;
        if (n == 0) break;
        filled += std::size_t(n);
    }
    bytes.resize(filled);
    return ns::Data::make(std::move(bytes));
}

namespace {

// The process id, asked once rather than for every file written (a child after a fork asks again).
std::atomic<pid_t> processId{0};

pid_t currentProcessId() {
    pid_t pid = processId.load(std::memory_order_relaxed);
    if (pid == 0) {
        static std::once_flag forks;
        std::call_once(forks, [] { ::pthread_atfork(nullptr, nullptr, [] { processId.store(0); }); });
        pid = ::getpid();
        processId.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

}  // namespace

std::string temporaryPathBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(currentProcessId()) + "-" + std::to_string(counter++);
}

bool writeFileAtomically(const std::string& path, const ns::Data& data) {
    std::string temp = temporaryPathBeside(path);
    {
        const FileDescriptor out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
        if (out.fd < 0) return false;
        if (!writeAll(out.fd, static_cast<const uint8_t*>(data.bytes()), data.length())) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}
