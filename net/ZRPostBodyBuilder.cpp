// Building the body: appending in memory or to a file, compressing and measuring it once before the
// start, and choosing the stream the transport reads it from.
#include "net/ZRPostBodyBuilder.h"

#include <vector>

#include "net/ZRDataCompressor.h"
#include "net/ZRHTTPRequestError.h"
#include "net/ZRInputStream.h"
#include "net/ZRRequestHelpers.h"
#include "platform/ns/FileManager.h"

void ZRPostBodyBuilder::setupPostBody() {
    if (shouldStreamPostDataFromDisk) {
        if (!postBodyFilePath) {
            postBodyFilePath = zrshared::temporaryPath();
            didCreateTemporaryPostDataFile = true;
            createdFilePath = postBodyFilePath;
        }
        if (!postBodyWriteStream) {
            postBodyWriteStream = ns::OutputStream::outputStreamToFileAtPath(*postBodyFilePath, false);
            postBodyWriteStream->open();
        }
    } else if (!postBody) {
        postBody = ns::MutableData::make();
    }
}

void ZRPostBodyBuilder::appendPostData(const ns::Ref<ns::Data>& data) {
    setupPostBody();
    if (!data || data->length() == 0) return;
    if (shouldStreamPostDataFromDisk) {
        postBodyWriteStream->write(data->bytes(), data->length());
    } else {
        postBody->appendData(*data);
    }
}

// A file that cannot be read would leave its part out (or cut short) of a body that is still sent, and
// the request would finish as if the file had gone with it: the body is marked failed instead.
void ZRPostBodyBuilder::appendPostDataFromFile(const std::string& path) {
    setupPostBody();
    if (appendError) return;
    bool isDirectory = false;
    if (!ns::FileManager::defaultManager()->fileExistsAtPath(path, &isDirectory) || isDirectory) {
        appendError = ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileBuildingRequestType,
                                                 "No file exists at " + path);
        return;
    }
    auto in = ns::InputStream::inputStreamWithFileAtPath(path);
    in->open();
    std::vector<uint8_t> chunk(262144);
    for (;;) {
        long n = in->read(chunk.data(), chunk.size());
        if (n < 0) appendError = zrshared::fileError("Failed to read file at path '" + path + "'", in->streamError());
        if (n <= 0) break;
        if (shouldStreamPostDataFromDisk) {
            postBodyWriteStream->write(chunk.data(), static_cast<std::size_t>(n));
        } else {
            postBody->appendBytes(chunk.data(), static_cast<std::size_t>(n));
        }
    }
    in->close();
}

ns::Ref<ns::Error> ZRPostBodyBuilder::build() {
    if (appendError) return appendError;
    if (!postBodyFilePath) {
        if (shouldCompressRequestBody && postBody && postBody->length()) {
            ns::Ref<ns::Error> e;
            compressedPostBody = ZRDataCompressor::compressData(postBody, &e);
            if (e) return e;
            postLength = compressedPostBody ? compressedPostBody->length() : 0;
        } else {
            postLength = postBody ? postBody->length() : 0;
        }
        return nullptr;
    }
    if (postBodyWriteStream) {
        postBodyWriteStream->close();
        postBodyWriteStream.reset();
    }
    std::string path = *postBodyFilePath;
    if (shouldCompressRequestBody) {
        if (!compressedPostBodyFilePath) {
            compressedPostBodyFilePath = zrshared::temporaryPath();
            ns::Ref<ns::Error> e;
            if (!ZRDataCompressor::compressDataFromFile(*postBodyFilePath, *compressedPostBodyFilePath, &e)) return e;
        }
        path = *compressedPostBodyFilePath;
    }
    ns::Ref<ns::Error> e;
    auto size = zrshared::fileSize(path, &e);
    if (!size) return zrshared::fileError("Failed to get attributes for file at path '" + path + "'", e);
    postLength = *size;
    return nullptr;
}

ns::Ref<ns::InputStream> ZRPostBodyBuilder::bodyStream(const std::function<void()>& whenThrottled) const {
    auto fm = ns::FileManager::defaultManager();
    // A body file is sent whenever one is named, as its length is what build() announced; asked for
    // the disk only when streaming was switched on, a file the owner named alone was announced and
    // never sent, and the request waited for its time-out.
    if (postBodyFilePath && fm->fileExistsAtPath(*postBodyFilePath)) {
        if (compressedPostBodyFilePath && fm->fileExistsAtPath(*compressedPostBodyFilePath)) {
            return ZRInputStream::inputStreamWithFileAtPath(*compressedPostBodyFilePath, whenThrottled);
        }
        return ZRInputStream::inputStreamWithFileAtPath(*postBodyFilePath, whenThrottled);
    }
    if (!postBody || !postBody->length()) return nullptr;
    if (shouldCompressRequestBody && compressedPostBody) {
        return ZRInputStream::inputStreamWithData(compressedPostBody, whenThrottled);
    }
    return ZRInputStream::inputStreamWithData(ns::Data::withBytes(postBody->bytes(), postBody->length()),
                                              whenThrottled);
}

void ZRPostBodyBuilder::forgetBody() {
    postBody.reset();
    compressedPostBody.reset();
    postBodyFilePath.reset();
    createdFilePath.reset();  // dropped on purpose: a copy sends no body either
    shouldStreamPostDataFromDisk = false;
    postLength = 0;
}

void ZRPostBodyBuilder::removeTemporaryFiles() {
    if (compressedPostBodyFilePath) zrshared::removeFile(*compressedPostBodyFilePath, nullptr);
    if (!didCreateTemporaryPostDataFile) return;
    if (postBodyFilePath) zrshared::removeFile(*postBodyFilePath, nullptr);
    didCreateTemporaryPostDataFile = false;
}

namespace {

/// A copy of the file at `path` in a new temporary file; nothing when there is no file to copy.
std::optional<std::string> duplicate(const std::optional<std::string>& path) {
    auto fm = ns::FileManager::defaultManager();
    if (!path || !fm->fileExistsAtPath(*path)) return std::nullopt;
    std::string copy = zrshared::temporaryPath();
    if (fm->copyItemAtPath(*path, copy, nullptr)) return copy;
    zrshared::removeFile(copy, nullptr);
    return std::nullopt;
}

}  // namespace

void ZRPostBodyBuilder::copyBodyTo(ZRPostBodyBuilder& other) const {
    other.postBody = postBody;
    other.compressedPostBody = compressedPostBody;
    other.shouldStreamPostDataFromDisk = shouldStreamPostDataFromDisk;
    other.shouldCompressRequestBody = shouldCompressRequestBody;
    other.postBodyFilePath = postBodyFilePath;
    other.postLength = postLength;
    other.haveBuiltPostBody = haveBuiltPostBody;
    other.appendError = appendError;
    // The files made here belong to this request, which deletes them when it ends: sharing them, the
    // copy would announce a body whose file is gone by the time it is sent.
    bool ownFile = createdFilePath && (!postBodyFilePath || *postBodyFilePath == *createdFilePath);
    if (ownFile) {
        if (auto own = duplicate(postBodyFilePath)) {
            other.postBodyFilePath = own;
            other.createdFilePath = own;
            other.didCreateTemporaryPostDataFile = true;
        } else {
            // Sent and deleted: the copy's build fails with this file's error.
            other.postBodyFilePath = createdFilePath;
            other.haveBuiltPostBody = false;
        }
    }
    if (compressedPostBodyFilePath) {
        other.compressedPostBodyFilePath = duplicate(compressedPostBodyFilePath);
        if (!other.compressedPostBodyFilePath) other.haveBuiltPostBody = false;  // compressed again
    }
}
