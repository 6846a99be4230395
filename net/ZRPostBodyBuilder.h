// The body a request sends: kept in memory or streamed to a file, compressed when asked, measured,
// and handed to the transport as an input stream. Built on the thread that starts the request (the
// caller's before the start, then the request's thread); not locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"
#include "platform/ns/InputStream.h"
#include "platform/ns/OutputStream.h"

class ZRPostBodyBuilder {
  public:
    // The body and how it is kept; read and set through ZRHTTPRequest's accessors.
    ns::Ref<ns::MutableData> postBody;
    ns::Ref<ns::Data> compressedPostBody;
    bool shouldStreamPostDataFromDisk = false;
    bool shouldCompressRequestBody = false;
    std::optional<std::string> postBodyFilePath, compressedPostBodyFilePath;
    bool didCreateTemporaryPostDataFile = false;  // postBodyFilePath is ours to delete
    std::optional<std::string> createdFilePath;   // the body file made here, remembered once deleted
    ns::Ref<ns::OutputStream> postBodyWriteStream;
    bool haveBuiltPostBody = false;
    uint64_t postLength = 0;
    /// The first file that could not be appended; building the body fails with it.
    ns::Ref<ns::Error> appendError;

    /// Opens the file (in a temporary path unless one was given) or the memory buffer to append to.
    void setupPostBody();
    void appendPostData(const ns::Ref<ns::Data>& data);
    /// A file that is missing, a folder or unreadable is noted (code 6 or 8) and appends nothing more.
    void appendPostDataFromFile(const std::string& path);
    /// Closes the file, compresses when asked and measures: postLength. An error when a file could not
    /// be appended, or compressing or measuring fails; the body is then not built.
    ns::Ref<ns::Error> build();
    /// The stream the transport reads the body from (the compressed form when there is one); nil
    /// for no body. `whenThrottled` is called before each read while the bandwidth is throttled.
    ns::Ref<ns::InputStream> bodyStream(const std::function<void()>& whenThrottled) const;
    /// A copy to send again: the same body, already built when this one was. Files made here are
    /// duplicated for the copy, which deletes its own; one already deleted leaves the copy unbuilt,
    /// so that building it fails with the missing file's error.
    void copyBodyTo(ZRPostBodyBuilder& other) const;
    /// A redirect that turns the request into a GET drops the body.
    void forgetBody();
    /// Deletes the body files this builder made (not a file the owner gave, but always the
    /// compressed form), quietly.
    void removeTemporaryFiles();
};
