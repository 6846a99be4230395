/*
 * Provides the two concrete byte streams, one over memory and one over a file descriptor. Both go
 * from NotOpen to Open at open(), raise an event after each successful read, and turn to AtEnd as
 * soon as no bytes are left. The status is set before the matching event is raised, so a handler
 * sees the new state. The file stream can also be positioned through a property, before or after
 * it is opened.
 */
#include "platform/ns/InputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ns/FileManager.h"
#include "platform/ns/Number.h"

namespace ns {

namespace {

class DataInputStream final : public InputStream {
  public:
    // Null data becomes an empty Data, so the other methods need no null test and open() goes
    // straight to AtEnd.
    explicit DataInputStream(Ref<Data> data) : data_(data ? std::move(data) : std::make_shared<Data>()) {}

    void open() override {
        if (streamStatus() != StreamStatus::NotOpen) return;
        setStatus(StreamStatus::Open);
        notify(kStreamEventOpenCompleted);
        if (offset_ >= data_->length()) {
            setStatus(StreamStatus::AtEnd);
            notify(kStreamEventEndEncountered);
        } else {
            notify(kStreamEventHasBytesAvailable);
        }
    }

    long read(uint8_t* buffer, std::size_t maxLength) override {
        const StreamStatus s = streamStatus();
        if (s == StreamStatus::AtEnd) return 0;
        if (s != StreamStatus::Open || !buffer) return -1;
        // While the status is Open, offset_ is below the length, so the subtraction cannot wrap
        // around.
        std::size_t n = std::min(maxLength, data_->length() - offset_);
        std::memcpy(buffer, data_->bytes() + offset_, n);
        offset_ += n;
        didRead(offset_ >= data_->length());
        return static_cast<long>(n);
    }

    bool hasBytesAvailable() const override {
        return streamStatus() == StreamStatus::Open && offset_ < data_->length();
    }

  private:
    Ref<Data> data_;
    std::size_t offset_ = 0;
};

class FileInputStream final : public InputStream {
  public:
    explicit FileInputStream(std::string path) : path_(std::move(path)) {}
    ~FileInputStream() override { closeFd(); }

    void open() override {
        if (streamStatus() != StreamStatus::NotOpen) return;
        // A directory can be opened read-only without an error, so the fstat check below is what
        // rejects it, as EISDIR.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
            int e = fd_ < 0 ? errno : EISDIR;
            closeFd();
            fail(Error::make(kPOSIXErrorDomain, e));
            return;
        }
        // Applies an offset set before open(). If it lies at or past the end of a regular file,
        // the stream goes from Open to AtEnd at once.
        if (pendingOffset_ > 0) ::lseek(fd_, pendingOffset_, SEEK_SET);
        setStatus(StreamStatus::Open);
        notify(kStreamEventOpenCompleted);
        if (atEnd()) {
            setStatus(StreamStatus::AtEnd);
            notify(kStreamEventEndEncountered);
        } else {
            notify(kStreamEventHasBytesAvailable);
        }
    }

    void close() override {
        closeFd();
        InputStream::close();
    }

    long read(uint8_t* buffer, std::size_t maxLength) override {
        const StreamStatus s = streamStatus();
        if (s == StreamStatus::AtEnd) return 0;
        if (s != StreamStatus::Open || !buffer) return -1;
        ssize_t n;
        // A read interrupted by a signal before it got any data is not an error, so it is
        // repeated.
        do {
            n = ::read(fd_, buffer, maxLength);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            fail(Error::make(kPOSIXErrorDomain, errno));
            return -1;
        }
        // A regular file turns AtEnd with the read that takes its last byte; a pipe has no known
        // size and ends only when read gives 0.
        didRead(n == 0 || atEnd());
        return static_cast<long>(n);
    }

    bool hasBytesAvailable() const override { return streamStatus() == StreamStatus::Open && !atEnd(); }

    Id propertyForKey(const std::string& key) const override {
        if (key == kStreamFileCurrentOffsetKey) {
            // Seeking by 0 from the current position reports the offset without moving it. Without
            // a descriptor the stored offset is the answer.
            off_t at = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : pendingOffset_;
            return Number::numberWithLongLong(at < 0 ? 0 : at);
        }
        return InputStream::propertyForKey(key);
    }

    bool setProperty(const Id& value, const std::string& key) override {
        if (key != kStreamFileCurrentOffsetKey) return InputStream::setProperty(value, key);
        auto* n = as<Number>(value);
        if (!n || n->longLongValue() < 0) return false;
        // With no descriptor the offset is kept for open(), and the call succeeds only if the
        // stream has not been opened yet.
        if (fd_ < 0) {
            pendingOffset_ = static_cast<off_t>(n->longLongValue());
            return streamStatus() == StreamStatus::NotOpen;
        }
        if (::lseek(fd_, static_cast<off_t>(n->longLongValue()), SEEK_SET) < 0) return false;
        // Moving back from the end makes the stream readable again: a 10-byte file read through
        // and then set to 4 is Open with 6 bytes left.
        if (streamStatus() == StreamStatus::AtEnd && !atEnd()) setStatus(StreamStatus::Open);
        return true;
    }

  private:
    // Whether the read position is at the end of a regular file (other files end when read gives 0).
    bool atEnd() const {
        struct stat st;
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        return ::lseek(fd_, 0, SEEK_CUR) >= st.st_size;
    }

    void closeFd() {
        if (fd_ >= 0) ::close(fd_);
        // Resetting to -1 keeps the destructor from closing the descriptor a second time after
        // close(), when the number may belong to another file.
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    off_t pendingOffset_ = 0;
};

}  // namespace

Ref<InputStream> InputStream::inputStreamWithData(const Ref<Data>& data) {
    // A copy: the caller's mutable data may change after the stream is made.
    return std::make_shared<DataInputStream>(data ? std::static_pointer_cast<Data>(data->copy()) : nullptr);
}

Ref<InputStream> InputStream::inputStreamWithFileAtPath(const std::string& path) {
    return std::make_shared<FileInputStream>(path);
}

void InputStream::didRead(bool atEnd) {
    if (atEnd) {
        setStatus(StreamStatus::AtEnd);
        notify(kStreamEventEndEncountered);
    } else {
        notify(kStreamEventHasBytesAvailable);
    }
}

}  // namespace ns
