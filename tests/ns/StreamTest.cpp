/*
 * Checks input and output streams over memory and files, both by direct calls and through delegate
 * events. A stream is given a delegate, scheduled in a run loop mode and then opened; its status
 * changes at once, but its events reach the delegate only when the loop runs in that mode. The
 * recording delegates answer events by reading or writing, and the tests compare the recorded
 * order and bytes. All tests here share the current thread's run loop and the documents directory.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/ns/AppHome.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/InputStream.h"
#include "platform/ns/OutputStream.h"
#include "platform/ns/RunLoop.h"

using namespace ns;

namespace {

// The letters repeat every 26 bytes, so a chunk that is lost, doubled or out of place changes the
// text unless it is off by a multiple of 26.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

std::string fileWith(const std::string& name, const std::string& bytes) {
    std::string path = documentsDirectory() + "/" + name;
    EXPECT_TRUE(FileManager::defaultManager()->createFileAtPath(path, Data::withString(bytes)));
    return path;
}

// Stops on 0 (the end) and on a negative count (a failure) alike, so callers must check the
// stream's status to tell the two apart.
std::string drain(InputStream& s, std::size_t chunk) {
    std::string out;
    std::vector<uint8_t> buf(chunk);
    for (;;) {
        long n = s.read(buf.data(), buf.size());
        if (n <= 0) break;
        out.append(reinterpret_cast<char*>(buf.data()), static_cast<std::size_t>(n));
    }
    return out;
}

// Reads as events arrive and records them.
struct Reader : StreamDelegate {
    std::vector<StreamEvent> events;
    std::string bytes;
    std::size_t chunk = 1000;
    // Reads once per event, at most chunk bytes; anything left over has to be announced by a
    // further event. The cast holds only for input streams, so this delegate must not be set on an
    // output stream.
    void streamHandleEvent(Stream& s, StreamEvent e) override {
        events.push_back(e);
        if (e == kStreamEventHasBytesAvailable) {
            std::vector<uint8_t> buf(chunk);
            long n = static_cast<InputStream&>(s).read(buf.data(), buf.size());
            if (n > 0) bytes.append(reinterpret_cast<char*>(buf.data()), static_cast<std::size_t>(n));
        }
    }
    // Serves as the stop condition for runUntil: after an end or an error no further event is
    // awaited.
    bool ended() const {
        return !events.empty() &&
               (events.back() == kStreamEventEndEncountered || events.back() == kStreamEventErrorOccurred);
    }
};

// Upper-cases what another stream gives: a subclass wrapping a stream, as request bodies are wrapped.
class UpperCaseStream final : public InputStream {
  public:
    explicit UpperCaseStream(Ref<InputStream> inner) : inner_(std::move(inner)) {}
    void open() override {
        inner_->open();
        // A failed inner open becomes this stream's own failure, with the same error, and opening
        // is then not announced.
        if (inner_->streamStatus() == StreamStatus::Error) {
            fail(inner_->streamError());
            return;
        }
        // The status is set before the delegate is notified, and the opening is announced before
        // didRead, so that it stays the first event. Passing true to didRead means that the inner
        // stream has nothing to give.
        setStatus(StreamStatus::Open);
        notify(kStreamEventOpenCompleted);
        didRead(!inner_->hasBytesAvailable());
    }
    void close() override {
        inner_->close();
        InputStream::close();
    }
    long read(uint8_t* buffer, std::size_t maxLength) override {
        // Once at the end, the inner stream is no longer asked.
        if (streamStatus() == StreamStatus::AtEnd) return 0;
        long n = inner_->read(buffer, maxLength);
        // Converts in place in the caller's buffer. For a failed read n is -1, so the loop does
        // not run and the error count is passed on unchanged.
        for (long i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(std::toupper(buffer[i]));
        if (n >= 0) didRead(!inner_->hasBytesAvailable());
        return n;
    }
    bool hasBytesAvailable() const override { return inner_->hasBytesAvailable(); }

  private:
    Ref<InputStream> inner_;
};

}  // namespace

TEST(InputStream, ReadsDataAndFilesInChunks) {
    for (std::size_t size : {0u, 1u, 4096u, 10001u}) {
        for (std::size_t chunk : {1u, 7u, 4096u, 65536u}) {
            // Leaves out 10001 bytes read one at a time, the slowest pair. The rest still cover
            // uneven splits: 10001 in chunks of 4096 comes as 4096, 4096 and 1809.
            if (size > 4096 && chunk == 1) continue;
            const std::string bytes = pattern(size);
            for (auto s : {InputStream::inputStreamWithData(Data::withString(bytes)),
                           InputStream::inputStreamWithFileAtPath(fileWith("in.bin", bytes))}) {
                uint8_t b;
                EXPECT_EQ(s->read(&b, 1), -1);  // not open yet
                EXPECT_EQ(s->streamStatus(), StreamStatus::NotOpen);
                s->open();
                // An empty source reports no bytes straight after opening, before any read has
                // found the end.
                EXPECT_EQ(s->hasBytesAvailable(), size > 0);
                EXPECT_EQ(drain(*s, chunk), bytes) << size << "/" << chunk;
                EXPECT_EQ(s->streamStatus(), StreamStatus::AtEnd);
                EXPECT_FALSE(s->hasBytesAvailable());
                // At the end a read gives 0, while after close, as before open, it gives -1.
                EXPECT_EQ(s->read(&b, 1), 0);
                s->close();
                EXPECT_EQ(s->streamStatus(), StreamStatus::Closed);
                EXPECT_EQ(s->read(&b, 1), -1);
            }
        }
    }
}

TEST(InputStream, MissingFileGivesErrorStatusAndEvent) {
    auto s = InputStream::inputStreamWithFileAtPath(documentsDirectory() + "/missing");
    auto reader = std::make_shared<Reader>();
    s->setDelegate(reader);
    s->scheduleInRunLoop(RunLoop::current(), kDefaultRunLoopMode);
    s->open();
    // The status and error can be read as soon as open returns; only the event waits for the loop.
    EXPECT_EQ(s->streamStatus(), StreamStatus::Error);
    ASSERT_TRUE(s->streamError());
    EXPECT_EQ(s->streamError()->domain(), kPOSIXErrorDomain);
    EXPECT_EQ(s->streamError()->code(), ENOENT);
    ASSERT_TRUE(RunLoop::current()->runUntil([&] { return reader->ended(); }, 5));
    // The error is the sole event: a failed open must not report that opening completed.
    EXPECT_EQ(reader->events, (std::vector<StreamEvent>{kStreamEventErrorOccurred}));
}

TEST(InputStream, FileOffsetProperty) {
    auto s = InputStream::inputStreamWithFileAtPath(fileWith("off.bin", "0123456789"));
    // Set before open, the offset decides where reading starts: from 4, three bytes give "456" and
    // leave the offset at 7.
    EXPECT_TRUE(s->setProperty(num(4), kStreamFileCurrentOffsetKey));
    s->open();
    uint8_t buf[3];
    ASSERT_EQ(s->read(buf, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "456");
    EXPECT_EQ(as<Number>(s->propertyForKey(kStreamFileCurrentOffsetKey))->longLongValue(), 7);
    // The offset key refuses a value that is not a number, while a key of the caller's own takes a
    // string.
    EXPECT_FALSE(s->setProperty(str("x"), kStreamFileCurrentOffsetKey));
    EXPECT_TRUE(s->setProperty(str("v"), "custom"));
    EXPECT_TRUE(isEqual(s->propertyForKey("custom"), str("v")));
}

TEST(StreamEvents, DeliveredOnTheRunLoopInOrder) {
    const std::string bytes = pattern(2500);
    struct Case {
        const char* label;
        Ref<InputStream> stream;
        std::string expected;
    };
    const Case cases[] = {
        {"data", InputStream::inputStreamWithData(Data::withString(bytes)), bytes},
        {"file", InputStream::inputStreamWithFileAtPath(fileWith("ev.bin", bytes)), bytes},
        {"empty", InputStream::inputStreamWithData(Data::withString("")), ""},
        {"wrapped", std::make_shared<UpperCaseStream>(InputStream::inputStreamWithData(Data::withString("abc"))),
         "ABC"},
    };
    for (const auto& c : cases) {
        auto reader = std::make_shared<Reader>();
        c.stream->setDelegate(reader);
        c.stream->scheduleInRunLoop(RunLoop::current(), kDefaultRunLoopMode);
        c.stream->open();
        EXPECT_TRUE(reader->events.empty()) << c.label << ": events wait for the loop";
        ASSERT_TRUE(RunLoop::current()->runUntil([&] { return reader->ended(); }, 5)) << c.label;
        EXPECT_EQ(reader->bytes, c.expected) << c.label;
        // Opened, then data as often as there was some, then the end.
        ASSERT_GE(reader->events.size(), 2u) << c.label;
        EXPECT_EQ(reader->events.front(), kStreamEventOpenCompleted) << c.label;
        EXPECT_EQ(reader->events.back(), kStreamEventEndEncountered) << c.label;
        std::size_t dataEvents =
            std::count(reader->events.begin(), reader->events.end(), kStreamEventHasBytesAvailable);
        // Rounds up to whole chunks: 2500 bytes at 1000 per read take (2500 + 999) / 1000 = 3
        // events, "ABC" takes one and the empty stream none.
        EXPECT_EQ(dataEvents, (c.expected.size() + reader->chunk - 1) / reader->chunk) << c.label;
        // The loop is shared with the next case and the later tests, so the stream is taken off
        // it.
        c.stream->removeFromRunLoop(RunLoop::current(), kDefaultRunLoopMode);
    }
}

TEST(StreamEvents, OnlyInTheScheduledModeAndNotAfterClose) {
    auto loop = RunLoop::current();
    auto s = InputStream::inputStreamWithData(Data::withString("abc"));
    auto reader = std::make_shared<Reader>();
    s->setDelegate(reader);
    s->scheduleInRunLoop(loop, kDefaultRunLoopMode);
    s->open();
    // A turn in the tracking mode handles its own perform but not the stream.
    bool ranTracking = false;
    loop->perform([&] { ranTracking = true; }, {kTrackingRunLoopMode});
    loop->runMode(kTrackingRunLoopMode, 5.0);
    // Proves that the turn really took place; without it, the empty event list would prove
    // nothing.
    ASSERT_TRUE(ranTracking);
    EXPECT_TRUE(reader->events.empty());
    // The events were held back, not dropped: they arrive once the default mode runs.
    ASSERT_TRUE(loop->runUntil([&] { return reader->ended(); }, 5));

    // Closed with events pending: none reaches the delegate.
    auto closed = InputStream::inputStreamWithData(Data::withString("abc"));
    auto quiet = std::make_shared<Reader>();
    closed->setDelegate(quiet);
    closed->scheduleInRunLoop(loop, kDefaultRunLoopMode);
    closed->open();
    closed->close();
    bool ran = false;
    // A marker queued after the close: once it has run, the loop has had its chance to deliver the
    // stream's events.
    loop->perform([&] { ran = true; });
    ASSERT_TRUE(loop->runUntil([&] { return ran; }, 5));
    EXPECT_TRUE(quiet->events.empty());
}

TEST(OutputStream, MemoryAndFileWithAppend) {
    auto m = OutputStream::outputStreamToMemory();
    EXPECT_EQ(m->write(reinterpret_cast<const uint8_t*>("x"), 1), -1);  // not open
    m->open();
    EXPECT_TRUE(m->hasSpaceAvailable());
    EXPECT_EQ(m->write(reinterpret_cast<const uint8_t*>("hello "), 6), 6);
    // Counts are in bytes: the two characters take three each in UTF-8.
    EXPECT_EQ(m->write(reinterpret_cast<const uint8_t*>("世界"), 6), 6);
    EXPECT_EQ(as<Data>(m->propertyForKey(kStreamDataWrittenToMemoryStreamKey))->toString(), "hello 世界");

    const std::string path = documentsDirectory() + "/out.txt";
    // The first pass starts the file afresh and the next two add to it, giving "ab" three times.
    // Each stream is closed before the next one opens the same path.
    for (bool append : {false, true, true}) {
        auto f = OutputStream::outputStreamToFileAtPath(path, append);
        f->open();
        ASSERT_EQ(f->streamStatus(), StreamStatus::Open);
        EXPECT_EQ(f->write(reinterpret_cast<const uint8_t*>("ab"), 2), 2);
        f->close();
    }
    EXPECT_EQ(FileManager::defaultManager()->contentsAtPath(path)->toString(), "ababab");
    // Opening without append empties an existing file even if nothing is written.
    auto f = OutputStream::outputStreamToFileAtPath(path, false);
    f->open();
    f->close();
    EXPECT_EQ(FileManager::defaultManager()->contentsAtPath(path)->toString(), "");

    // Opening for writing creates the file but not the directories above it.
    auto bad = OutputStream::outputStreamToFileAtPath(documentsDirectory() + "/no/such/dir/f", false);
    bad->open();
    EXPECT_EQ(bad->streamStatus(), StreamStatus::Error);
    EXPECT_EQ(bad->streamError()->code(), ENOENT);
}

TEST(OutputStream, SpaceEventsOnTheRunLoop) {
    struct Writer : StreamDelegate {
        int writes = 0;
        std::vector<StreamEvent> events;
        void streamHandleEvent(Stream& s, StreamEvent e) override {
            events.push_back(e);
            // The limit ends the chain, since every write may be followed by another space event.
            if (e == kStreamEventHasSpaceAvailable && writes < 3) {
                ++writes;
                static_cast<OutputStream&>(s).write(reinterpret_cast<const uint8_t*>("z"), 1);
            }
        }
    };
    auto w = std::make_shared<Writer>();
    auto m = OutputStream::outputStreamToMemory();
    m->setDelegate(w);
    m->scheduleInRunLoop(RunLoop::current(), kDefaultRunLoopMode);
    m->open();
    // Four events are the opening plus three offers of space, each answered with one "z".
    ASSERT_TRUE(RunLoop::current()->runUntil([&] { return w->writes == 3 && w->events.size() == 4; }, 5));
    EXPECT_EQ(w->events.front(), kStreamEventOpenCompleted);
    EXPECT_EQ(as<Data>(m->propertyForKey(kStreamDataWrittenToMemoryStreamKey))->toString(), "zzz");
}
