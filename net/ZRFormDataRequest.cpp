/*
 * Collects form fields and file parts for a request and turns them into its body. The add and set
 * methods only fill two ordered lists and raise a shared flag; nothing is encoded until
 * buildPostBody runs. That method picks the URL-encoded or multipart writer, which appends its
 * pieces through the base request, and then lets the base finish the body. Values must therefore
 * be added before the body is built, since later calls return early.
 */
#include "net/ZRFormDataRequest.h"

#include "platform/ns/FileManager.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"
#include "platform/ns/UUID.h"

namespace {

// The percent sign is listed so that literal text such as "%41" is not read back as "A", and the
// plus because form decoders turn it into a space.
constexpr const char* kEscapedInForms = ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`";

// Trailing slashes go first, so "/a/b.txt/" gives "b.txt". The size check keeps a lone "/" from
// being stripped, and its result is an empty string.
std::string lastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

ns::Ref<ZRFormDataRequest> ZRFormDataRequest::requestWithURL(const ns::Ref<ns::URL>& url) {
    return std::make_shared<ZRFormDataRequest>(url);
}

ZRFormDataRequest::ZRFormDataRequest(ns::Ref<ns::URL> url) : ZRHTTPRequest(std::move(url)) { setRequestMethod("POST"); }

// Keeps duplicates: adding the same key twice sends two fields, in the order added. A call without
// a key is ignored.
void ZRFormDataRequest::addPostValue(const ns::Id& value, const std::optional<std::string>& key) {
    if (!key) return;
    hasLists_ = true;
    postData_.push_back({*key, ns::description(value)});
}

void ZRFormDataRequest::addPostValue(const std::string& value, const std::optional<std::string>& key) {
    addPostValue(ns::str(value), key);
}

// Removes each earlier value of the key, then appends, so the field moves to the end: a=1, b=2
// with a set to 3 is sent as b=2, a=3.
void ZRFormDataRequest::setPostValue(const ns::Id& value, const std::optional<std::string>& key) {
    if (key) std::erase_if(postData_, [&](const ValueEntry& e) { return e.key == *key; });
    addPostValue(value, key);
}

void ZRFormDataRequest::setPostValue(const std::string& value, const std::optional<std::string>& key) {
    setPostValue(ns::str(value), key);
}

void ZRFormDataRequest::addFile(const std::string& path, const std::string& key) {
    addFile(path, std::nullopt, std::nullopt, key);
}

void ZRFormDataRequest::addFile(const std::string& path, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType, const std::string& key) {
    bool isDirectory = false;
    if (!ns::FileManager::defaultManager()->fileExistsAtPath(path, &isDirectory) || isDirectory) {
        failWithError(ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileBuildingRequestType,
                                                 "No file exists at " + path));
    }
    // A type given by the caller wins over one derived from the path; the generic binary type is
    // the last resort.
    std::string type = contentType ? *contentType : mimeTypeForFileAtPath(path).value_or("application/octet-stream");
    hasLists_ = true;
    // Only the path is stored here; the contents are appended when the body is built.
    fileData_.push_back({key, fileName.value_or(lastPathComponent(path)), type, path});
}

void ZRFormDataRequest::setFile(const std::string& path, const std::string& key) {
    setFile(path, std::nullopt, std::nullopt, key);
}

void ZRFormDataRequest::setFile(const std::string& path, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType, const std::string& key) {
    // Files and in-memory data share one list, so this also drops data added under the same key.
    removeFiles(key);
    addFile(path, fileName, contentType, key);
}

void ZRFormDataRequest::addData(const ns::Ref<ns::Data>& data, const std::string& key) {
    addData(data, "file", std::nullopt, key);
}

void ZRFormDataRequest::addData(const ns::Ref<ns::Data>& data, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType, const std::string& key) {
    hasLists_ = true;
    // Null data becomes an empty object, so the part is still sent, with no content.
    fileData_.push_back({key, fileName.value_or("file"), contentType.value_or("application/octet-stream"),
                         data ? data : ns::Data::make({})});
}

void ZRFormDataRequest::setData(const ns::Ref<ns::Data>& data, const std::string& key) {
    setData(data, "file", std::nullopt, key);
}

void ZRFormDataRequest::setData(const ns::Ref<ns::Data>& data, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType, const std::string& key) {
    removeFiles(key);
    addData(data, fileName, contentType, key);
}

void ZRFormDataRequest::removeFiles(const std::string& key) {
    std::erase_if(fileData_, [&](const FileEntry& e) { return e.key == key; });
}

void ZRFormDataRequest::buildPostBody() {
    // A second pass would append the same parts again.
    if (haveBuiltPostBody()) return;
    // With no value or file ever added, a body set directly on the base request is used as it
    // stands. The flag stays set even if the lists are emptied later.
    if (!hasLists_) {
        buildPlainPostBody();
        return;
    }
    // In-memory data entries also count here, as they sit in the same list as files.
    if (!fileData_.empty()) setShouldStreamPostDataFromDisk(true);
    if (postFormat_ == ZRURLEncodedPostFormat) {
        buildURLEncodedPostBody();
    } else {
        buildMultipartFormDataPostBody();
    }
    buildPlainPostBody();
}

std::string ZRFormDataRequest::charsetName() const {
    return ns::IANACharsetNameForEncoding(stringEncoding_).value_or("utf-8");
}

void ZRFormDataRequest::buildURLEncodedPostBody() {
    // URL-encoded pairs have no place for file parts, so one file switches the form to multipart.
    // The change is kept in the format field, and later copies inherit it.
    if (!fileData_.empty()) {
        postFormat_ = ZRMultipartFormDataPostFormat;
        buildMultipartFormDataPostBody();
        return;
    }
    addRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=" + charsetName());
    for (std::size_t i = 0; i < postData_.size(); ++i) {
        const auto& e = postData_[i];
        // Pairs are joined without a trailing "&": two fields give "a=1&b=2". Key and value are
        // escaped separately, so the "=" and "&" added here stay delimiters.
        appendPostString(encodeURL(e.key) + "=" + encodeURL(e.value) + (i + 1 < postData_.size() ? "&" : ""));
    }
}

void ZRFormDataRequest::buildMultipartFormDataPostBody() {
    // A fresh UUID per build makes it very unlikely that the boundary occurs inside a part.
    std::string boundary = "0xZrFoRmBoUnDaRy-" + ns::UUID::uuid()->UUIDString();
    addRequestHeader("Content-Type", "multipart/form-data; charset=" + charsetName() + "; boundary=" + boundary);
    appendPostString("--" + boundary + "\r\n");
    // The leading line break belongs to the delimiter, not to the part before it, so values and
    // files keep their exact bytes.
    const std::string separator = "\r\n--" + boundary + "\r\n";
    for (std::size_t i = 0; i < postData_.size(); ++i) {
        appendPostString("Content-Disposition: form-data; name=\"" + postData_[i].key + "\"\r\n\r\n");
        appendPostString(postData_[i].value);
        // With one value and one file, the separator is written here once and not after the file,
        // where the closing boundary follows instead.
        if (i + 1 < postData_.size() || !fileData_.empty()) appendPostString(separator);
    }
    for (std::size_t i = 0; i < fileData_.size(); ++i) {
        const auto& f = fileData_[i];
        appendPostString("Content-Disposition: form-data; name=\"" + f.key + "\"; filename=\"" + f.fileName + "\"\r\n");
        appendPostString("Content-Type: " + f.contentType + "\r\n\r\n");
        // The entry's data holds either a path, for addFile, or a data object, for addData.
        if (const auto* path = std::get_if<std::string>(&f.data)) {
            appendPostDataFromFile(*path);
        } else {
            appendPostData(std::get<ns::Ref<ns::Data>>(f.data));
        }
        if (i + 1 < fileData_.size()) appendPostString(separator);
    }
    // The two dashes after the boundary mark the end of the whole body.
    appendPostString("\r\n--" + boundary + "--\r\n");
}

void ZRFormDataRequest::appendPostString(const std::string& text) {
    auto bytes = ns::dataUsingEncoding(text, stringEncoding_);
    if (!bytes) return;
    appendPostData(ns::Data::make(std::move(*bytes)));
}

std::string ZRFormDataRequest::encodeURL(const std::string& text) const {
    return ns::escapeWithLegalCharacters(text, "", kEscapedInForms, stringEncoding_).value_or("");
}

ns::Ref<ZRHTTPRequest> ZRFormDataRequest::copy() {
    auto r = requestWithURL(url());
    // The copy builds its body again from the values and files: the file this form was built into
    // is this request's, and goes when it ends.
    copyFieldsTo(*r, !hasLists_);
    // The lists are copied by value, so fields added to either form later don't show up in the
    // other; data objects are shared.
    r->postData_ = postData_;
    r->fileData_ = fileData_;
    r->hasLists_ = hasLists_;
    r->postFormat_ = postFormat_;
    r->stringEncoding_ = stringEncoding_;
    // The constructor has set POST on the copy, so the method of this request is put back.
    r->setRequestMethod(requestMethod());
    return r;
}
