/*
 * Provides two private streams, one growing a byte buffer and one writing to a file descriptor,
 * handed out by the factories as plain OutputStreams. Either one opens once, from NotOpen, and
 * announces completion before space. Each successful write announces space again, which gives an
 * event-driven writer its cue for the next piece. Writing in any state but Open returns -1.
 */
#include "platform/ns/OutputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ns {

namespace {

class MemoryOutputStream final : public OutputStream {
  public:
    void open() override {
        if (streamStatus() != StreamStatus::NotOpen) return;
        setStatus(StreamStatus::Open);
        notify(kStreamEventOpenCompleted);
        notify(kStreamEventHasSpaceAvailable);
    }

    long write(const uint8_t* buffer, std::size_t length) override {
        if (streamStatus() != StreamStatus::Open || (!buffer && length)) return -1;
        bytes_->appendBytes(buffer, length);
        notify(kStreamEventHasSpaceAvailable);
        return static_cast<long>(length);
    }

    Id propertyForKey(const std::string& key) const override {
        if (key == kStreamDataWrittenToMemoryStreamKey) return bytes_->copy();
        return OutputStream::propertyForKey(key);
    }

  private:
    Ref<MutableData> bytes_ = MutableData::make();
};

class FileOutputStream final : public OutputStream {
  public:
    FileOutputStream(std::string path, bool append) : path_(std::move(path)), append_(append) {}
    // Covers a stream dropped without close(); after a close() fd_ is already -1, so the
    // descriptor is not closed twice.
    ~FileOutputStream() override { closeFd(); }

    void open() override {
        if (streamStatus() != StreamStatus::NotOpen) return;
        // O_CLOEXEC keeps the descriptor out of programs the process later starts with exec.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC), 0644);
        if (fd_ < 0) {
            fail(Error::make(kPOSIXErrorDomain, errno));
            return;
        }
        setStatus(StreamStatus::Open);
        notify(kStreamEventOpenCompleted);
        notify(kStreamEventHasSpaceAvailable);
    }

    void close() override {
        closeFd();
        OutputStream::close();
    }

    // The result can be smaller than length, since ::write may take only part of the buffer; the
    // caller has to send the rest. EINTR means a signal arrived before a byte was written, so
    // repeating the same call duplicates nothing.
    long write(const uint8_t* buffer, std::size_t length) override {
        if (streamStatus() != StreamStatus::Open || (!buffer && length)) return -1;
        ssize_t n;
        do {
            n = ::write(fd_, buffer, length);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            fail(Error::make(kPOSIXErrorDomain, errno));
            return -1;
        }
        notify(kStreamEventHasSpaceAvailable);
        return static_cast<long>(n);
    }

  private:
    void closeFd() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    bool append_;
    int fd_ = -1;
};

}  // namespace

Ref<OutputStream> OutputStream::outputStreamToMemory() { return std::make_shared<MemoryOutputStream>(); }

Ref<OutputStream> OutputStream::outputStreamToFileAtPath(const std::string& path, bool append) {
    return std::make_shared<FileOutputStream>(path, append);
}

bool OutputStream::hasSpaceAvailable() const { return streamStatus() == StreamStatus::Open; }

}  // namespace ns
