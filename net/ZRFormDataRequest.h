// A request that posts an HTML form: named text values, and named files or in-memory data with a file
// name and a content type, sent URL-encoded or as multipart/form-data. Built and used like its base
// class, on the thread that makes it; the body is built when the request starts.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/ZRHTTPRequest.h"
#include "platform/ns/StringEncoding.h"

enum ZRPostFormat { ZRMultipartFormDataPostFormat = 0, ZRURLEncodedPostFormat = 1 };

class ZRFormDataRequest : public ZRHTTPRequest {
  public:
    struct ValueEntry {
        std::string key, value;
    };
    struct FileEntry {
        std::string key, fileName, contentType;
        std::variant<ns::Ref<ns::Data>, std::string> data;  // bytes, or the path of a file
    };

    static ns::Ref<ZRFormDataRequest> requestWithURL(const ns::Ref<ns::URL>& url);
    explicit ZRFormDataRequest(ns::Ref<ns::URL> url);

    /// The value is sent as its description; nothing happens for a nil key.
    void addPostValue(const ns::Id& value, const std::optional<std::string>& key);
    void addPostValue(const std::string& value, const std::optional<std::string>& key);
    /// Removes every value with the key, then adds.
    void setPostValue(const ns::Id& value, const std::optional<std::string>& key);
    void setPostValue(const std::string& value, const std::optional<std::string>& key);

    /// A missing file (or a folder) fails the request with code 6 at once; the entry is kept all the same.
    void addFile(const std::string& path, const std::string& key);
    void addFile(const std::string& path, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    void setFile(const std::string& path, const std::string& key);
    void setFile(const std::string& path, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    /// The file name defaults to "file", the type to "application/octet-stream".
    void addData(const ns::Ref<ns::Data>& data, const std::string& key);
    void addData(const ns::Ref<ns::Data>& data, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    void setData(const ns::Ref<ns::Data>& data, const std::string& key);
    void setData(const ns::Ref<ns::Data>& data, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);

    const std::vector<ValueEntry>& postData() const { return postData_; }
    const std::vector<FileEntry>& fileData() const { return fileData_; }
    int postFormat() const { return postFormat_; }
    void setPostFormat(int f) { postFormat_ = f; }
    ns::StringEncoding stringEncoding() const { return stringEncoding_; }
    void setStringEncoding(ns::StringEncoding e) { stringEncoding_ = e; }

    void buildPostBody() override;
    void appendPostString(const std::string& text);
    /// Percent-escapes everything but letters, digits and "-._"; "" when the text does not convert.
    std::string encodeURL(const std::string& text) const;
    using ZRHTTPRequest::copy;
    ns::Ref<ZRHTTPRequest> copy() override;

  private:
    void buildURLEncodedPostBody();
    void buildMultipartFormDataPostBody();
    void removeFiles(const std::string& key);
    std::string charsetName() const;

    std::vector<ValueEntry> postData_;
    std::vector<FileEntry> fileData_;
    bool hasLists_ = false;  // the lists are made on first use
    int postFormat_ = ZRURLEncodedPostFormat;
    ns::StringEncoding stringEncoding_ = ns::UTF8StringEncoding;
};
