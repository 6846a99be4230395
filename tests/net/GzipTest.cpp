// Compression and inflation of bodies in memory and from file to file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "fakes/kit/FakeServer.h"
#include "net/ZRDataCompressor.h"
#include "net/ZRDataDecompressor.h"
#include "net/ZRHTTPRequestError.h"
#include "platform/ns/AppHome.h"

namespace {
// A path that cannot be opened reads as an empty string rather than failing, so a missing file and
// an empty one look the same to the caller.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
// Makes a zlib stream, which has a different header and trailer from gzip. compressBound gives the
// worst-case size for the buffer; compress then overwrites size with the length really written,
// and the resize cuts off the unused tail.
std::string zlibWrapped(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(size);
    return out;
}
}  // namespace

TEST(Gzip, RoundTripsInMemory) {
    for (std::size_t size : {1u, 2u, 100u, 262144u, 1000000u}) {
        SCOPED_TRACE(size);
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) text[i] = fakes::generatedByte(i);
        ns::Ref<ns::Error> e;
        auto packed = ZRDataCompressor::compressData(ns::Data::withString(text), &e);
        ASSERT_TRUE(packed) << (e ? e->localizedDescription() : "");
        auto unpacked = ZRDataDecompressor::uncompressData(packed, &e);
        ASSERT_TRUE(unpacked);
        EXPECT_EQ(unpacked->toString(), text);
    }
}

TEST(Gzip, EmptyInputGivesNilWithoutError) {
    ns::Ref<ns::Error> e;
    // The result is null both for empty input and for a failure, so a caller can tell the two
    // apart only by the error, which has to stay unset here.
    EXPECT_FALSE(ZRDataCompressor::compressData(ns::Data::make({}), &e));
    EXPECT_FALSE(e);
}

TEST(Gzip, InflatesGzipAndZlibAlikeChunkByChunk) {
    std::string text(50000, 'k');
    for (const std::string& packed : {fakes::gzipCompress(text), zlibWrapped(text)}) {
        auto d = ZRDataDecompressor::decompressor();
        std::string out;
        // Seven bytes are fewer than gzip's ten-byte header, so even the header is split over two
        // calls and the decompressor must carry its state from one to the next. The last piece
        // takes whatever is left.
        for (std::size_t i = 0; i < packed.size(); i += 7) {
            ns::Ref<ns::Error> e;
            auto piece = d->uncompressBytes(reinterpret_cast<const uint8_t*>(packed.data()) + i,
                                            std::min<std::size_t>(7, packed.size() - i), &e);
            ASSERT_FALSE(e);
            // A call may consume input without producing output yet, as while the header is
            // incomplete, so a null piece is not a failure as long as the error is unset.
            if (piece) out += piece->toString();
        }
        EXPECT_EQ(out, text);
        EXPECT_FALSE(d->finish());
    }
}

TEST(Gzip, TruncatedStreamIsAnError) {
    std::string packed = fakes::gzipCompress(std::string(10000, 't'));
    // Dropping 4 bytes removes just the length field that ends a gzip trailer: the compressed data
    // is all there, yet the stream still counts as incomplete. Half cuts into the middle, and 11
    // leaves little beyond the ten-byte header.
    for (std::size_t cut : {packed.size() - 4, packed.size() / 2, std::size_t{11}}) {
        SCOPED_TRACE(cut);
        ns::Ref<ns::Error> e;
        EXPECT_FALSE(ZRDataDecompressor::uncompressData(ns::Data::withString(packed.substr(0, cut)), &e));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->domain(), kZRHTTPRequestErrorDomain);
        EXPECT_EQ(e->code(), ZRCompressionError);
    }
}

TEST(Gzip, FileToFileIncludingAnExactChunk) {
    std::string dir = ns::temporaryDirectory();
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{262144}, std::size_t{600000}}) {
        SCOPED_TRACE(size);
        std::string text(size, 'c');
        std::string src = dir + "/src", packed = dir + "/packed", back = dir + "/back";
        { std::ofstream(src, std::ios::binary) << text; }
        ns::Ref<ns::Error> e;
        ASSERT_TRUE(ZRDataCompressor::compressDataFromFile(src, packed, &e));
        // An empty file compresses without an error, unlike empty data in memory, which gives
        // null. What the packed file then holds is not checked.
        if (size == 0) continue;
        EXPECT_EQ(ZRDataDecompressor::uncompressData(ns::Data::withString(readFile(packed)), nullptr)->toString(),
                  text);
        ASSERT_TRUE(ZRDataDecompressor::uncompressDataFromFile(packed, back, &e));
        EXPECT_EQ(readFile(back), text);
    }
}

TEST(Gzip, FileErrors) {
    std::string dir = ns::temporaryDirectory();
    ns::Ref<ns::Error> e;
    EXPECT_FALSE(ZRDataCompressor::compressDataFromFile(dir + "/missing", dir + "/out", &e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->localizedDescription(), "Compression of " + dir + "/missing failed the file does not exist");
    // Holds whether the output was never created or was left empty, since readFile gives an empty
    // string for both.
    EXPECT_EQ(readFile(dir + "/out"), "");
    std::string packed = fakes::gzipCompress(std::string(400000, 'x'));
    { std::ofstream(dir + "/cut", std::ios::binary) << packed.substr(0, packed.size() / 2); }
    // The error of the missing file is still held here. Without the reset, the check below would
    // pass even if the second failure set no error.
    e.reset();
    EXPECT_FALSE(ZRDataDecompressor::uncompressDataFromFile(dir + "/cut", dir + "/out2", &e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), ZRCompressionError);
}

TEST(Gzip, InflationStopsAtTheCap) {
    // One byte over the limit is the smallest length that must be refused. A run of a single
    // letter packs very small, so it is the inflated length that is limited, not the input's.
    std::string packed = fakes::gzipCompress(std::string(ZRDataDecompressor::kMaximumInflatedLength + 1, 'b'));
    ns::Ref<ns::Error> e;
    EXPECT_FALSE(ZRDataDecompressor::uncompressData(ns::Data::withString(packed), &e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), ZRCompressionError);
}

// Closing tells whether the stream was whole: a compressor closed before it finished its stream reports
// zlib's "data error", so that output cut short is not taken for a whole body.
TEST(Gzip, ClosingACompressorTellsWhetherItsStreamWasFinished) {
    const std::string text(1000, 'a');
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // A null error means that closing must report nothing. The last two cases feed the same bytes
    // and differ only in the final flag, which tells the compressor to end its stream.
    struct {
        const char* what;
        std::function<void(ZRDataCompressor&)> before;
        const char* error;
    } cases[] = {
        {"nothing compressed", [](ZRDataCompressor&) {}, nullptr},
        {"finished", [&](ZRDataCompressor& c) { c.compressBytes(bytes, text.size(), nullptr, true); }, nullptr},
        {"cut before its end", [&](ZRDataCompressor& c) { c.compressBytes(bytes, text.size(), nullptr, false); },
         "Compression of data failed with code -3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto compressor = ZRDataCompressor::compressor();
        c.before(*compressor);
        auto e = compressor->closeStream();
        // The stream is given up even when closing reports an error, which is why a second close
        // further down has nothing left to report.
        EXPECT_FALSE(compressor->streamReady());
        if (!c.error) {
            EXPECT_FALSE(e);
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), ZRCompressionError);
        EXPECT_EQ(e->localizedDescription(), c.error);
        EXPECT_FALSE(compressor->closeStream());  // closed already: nothing
    }
}
