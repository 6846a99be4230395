// Form bodies as the server receives them, byte for byte: URL-encoded values with their escapes, and
// multipart bodies with values, in-memory data and files.
#include <filesystem>
#include <fstream>
#include <set>

#include "net/ZRFormDataRequest.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Number.h"
#include "tests/net/RequestFixture.h"

using fakes::RecordedRequest;
using fakes::Response;

namespace {

class FormDataTest : public RequestTest {
  protected:
    void SetUp() override {
        RequestTest::SetUp();
        server.post("/form", [](const RecordedRequest&) { return Response::text("ok"); });
        server.post("/moved", [](const RecordedRequest&) { return Response::redirect(307, "/form"); });
        server.start();
    }

    ns::Ref<ZRFormDataRequest> form() { return ZRFormDataRequest::requestWithURL(url(server.url("/form"))); }

    /// Sends the form and returns what the server received.
    RecordedRequest send(const ns::Ref<ZRFormDataRequest>& r) {
        auto rec = std::make_shared<Recorder>();
        run(r, rec);
        EXPECT_EQ(rec->finished, 1);
        return server.requests().back();
    }

    /// The names in the app's temporary folder, where the engine writes form bodies with files.
    static std::set<std::string> temporaryFiles() {
        std::set<std::string> names;
        std::error_code e;
        for (const auto& entry : std::filesystem::directory_iterator(ns::temporaryDirectory(), e)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    /// A picture upload as the app sends it: a value and a file.
    ns::Ref<ZRFormDataRequest> pictureForm(const std::string& path) {
        std::ofstream(documentsPath(), std::ios::binary) << std::string(70000, 'j');
        auto r = ZRFormDataRequest::requestWithURL(url(server.url(path)));
        r->setTimeOutSeconds(2);  // a body that never comes ends the request soon
        r->addPostValue("42", "id");
        r->addFile(documentsPath(), "avatar.jpg", "image/jpeg", "filename");
        return r;
    }
    static std::string documentsPath() { return ns::documentsDirectory() + "/avatar.jpg"; }

    static std::string boundaryOf(const RecordedRequest& q) {
        std::string type = q.header("Content-Type");
        auto at = type.find("boundary=");
        return at == std::string::npos ? "" : type.substr(at + 9);
    }
};

}  // namespace

TEST_F(FormDataTest, URLEncodedBodies) {
    struct {
        std::vector<std::pair<std::string, std::string>> values;
        std::string body;
    } cases[] = {
        {{{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
        {{{"q", "x y&z"}}, "q=x%20y%26z"},
        {{{"k", "-._~!*'();:@&=+$,/?#[]%\"<>{}|\\^`"}},
         "k=-._%7E%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25%22%3C%3E%7B%7D%7C%5C%5E%60"},
        {{{"名", "值"}}, "%E5%90%8D=%E5%80%BC"},
        {{{"a", "1"}, {"a", "2"}}, "a=1&a=2"},
    };
    for (const auto& c : cases) {
        auto r = form();
        for (const auto& [k, v] : c.values) r->addPostValue(v, k);
        auto q = send(r);
        EXPECT_EQ(q.method, "POST");
        EXPECT_EQ(q.body, c.body);
        EXPECT_EQ(q.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    }
}

TEST_F(FormDataTest, SettingAValueReplacesEveryEntryOfItsKey) {
    auto r = form();
    r->addPostValue("1", "a");
    r->addPostValue("2", "a");
    r->addPostValue("x", std::nullopt);  // nil key: nothing
    r->addPostValue(ns::num(7), "n");    // sent as its description
    r->setPostValue("3", "a");
    ASSERT_EQ(r->postData().size(), 2u);
    EXPECT_EQ(send(r).body, "n=7&a=3");
}

TEST_F(FormDataTest, MultipartWithValuesOnly) {
    auto r = form();
    r->setPostFormat(ZRMultipartFormDataPostFormat);
    r->addPostValue("1", "a");
    r->addPostValue("two words", "b");
    auto q = send(r);
    std::string b = boundaryOf(q);
    ASSERT_EQ(b.rfind("0xZrFoRmBoUnDaRy-", 0), 0u) << b;
    EXPECT_EQ(q.header("Content-Type"), "multipart/form-data; charset=utf-8; boundary=" + b);
    EXPECT_EQ(q.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1" + "\r\n--" + b + "\r\n" +
                          "Content-Disposition: form-data; name=\"b\"\r\n\r\ntwo words" + "\r\n--" + b + "--\r\n");
}

TEST_F(FormDataTest, DataSwitchesAURLEncodedFormToMultipart) {
    auto r = form();
    ASSERT_EQ(r->postFormat(), ZRURLEncodedPostFormat);
    r->addPostValue("1", "a");
    std::string jpeg("\xFF\xD8\x00\x01\xFF\xD9", 6);
    r->addData(ns::Data::withString(jpeg), "avatar.jpg", "image/jpeg", "filename");
    r->addData(ns::Data::withString("raw"), "blob");
    auto q = send(r);
    EXPECT_EQ(r->postFormat(), ZRMultipartFormDataPostFormat);
    std::string b = boundaryOf(q);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(q.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1" + "\r\n--" + b + "\r\n" +
                          "Content-Disposition: form-data; name=\"filename\"; filename=\"avatar.jpg\"\r\n" +
                          "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + b + "\r\n" +
                          "Content-Disposition: form-data; name=\"blob\"; filename=\"file\"\r\n" +
                          "Content-Type: application/octet-stream\r\n\r\nraw" + "\r\n--" + b + "--\r\n");
    EXPECT_EQ(q.header("Content-Length"), std::to_string(q.body.size()));
}

TEST_F(FormDataTest, FilesFromDisk) {
    std::string path = ns::documentsDirectory() + "/photo.png";
    std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "pixels";
    auto r = form();
    r->addFile(path, "first");
    r->setFile(path, "renamed.png", "image/x-test", "first");  // replaces the entry above
    r->addFile(path, "second");
    ASSERT_EQ(r->fileData().size(), 2u);
    auto q = send(r);
    std::string b = boundaryOf(q);
    std::string content = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
    EXPECT_EQ(q.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"first\"; filename=\"renamed.png\"\r\n" +
                          "Content-Type: image/x-test\r\n\r\n" + content + "\r\n--" + b + "\r\n" +
                          "Content-Disposition: form-data; name=\"second\"; filename=\"photo.png\"\r\n" +
                          "Content-Type: image/png\r\n\r\n" + content + "\r\n--" + b + "--\r\n");
}

TEST_F(FormDataTest, MissingFileFailsTheRequestAtOnce) {
    for (std::string path : {ns::documentsDirectory() + "/absent.jpg", ns::documentsDirectory()}) {
        auto r = form();
        auto rec = std::make_shared<Recorder>();
        r->setDelegate(rec);
        r->addFile(path, "f");
        ASSERT_TRUE(r->error()) << path;
        EXPECT_EQ(r->error()->domain(), kZRHTTPRequestErrorDomain);
        EXPECT_EQ(r->error()->code(), ZRInternalErrorWhileBuildingRequestType);
        EXPECT_EQ(r->error()->localizedDescription(), "No file exists at " + path);
        EXPECT_EQ(r->fileData().size(), 1u);  // recorded all the same
        ASSERT_TRUE(spinUntil([&] { return rec->failed == 1; }, 5));
    }
}

// The failure of a missing file is heard once, whether the delegate was set before the file was added
// or only before the start.
TEST_F(FormDataTest, AMissingFilesFailureIsHeardOnceWhenTheDelegateComesLater) {
    for (bool delegateFirst : {true, false}) {
        SCOPED_TRACE(delegateFirst ? "delegate set first" : "delegate set after the file");
        auto r = form();
        auto rec = std::make_shared<Recorder>();
        if (delegateFirst) r->setDelegate(rec);
        r->addFile(ns::documentsDirectory() + "/absent.jpg", "f");
        r->setDelegate(rec);
        r->startAsynchronous();
        ASSERT_TRUE(spinUntil([&] { return r->isFinished(); }));
        spinFor(0.2);
        EXPECT_EQ(rec->failed, 1);
        EXPECT_EQ(rec->finished, 0);
        EXPECT_EQ(errorCode(r), ZRInternalErrorWhileBuildingRequestType);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FormDataTest, CopyKeepsTheForm) {
    auto r = form();
    r->setStringEncoding(ns::GBKStringEncoding);
    r->addPostValue("中文", "k");
    r->setClientCertificates({std::make_shared<cfnet::Certificate>(cfnet::Certificate{"pem"})});
    auto c = std::dynamic_pointer_cast<ZRFormDataRequest>(r->copy());
    ASSERT_TRUE(c);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRFormDataRequest>(static_cast<const ns::Object&>(*r).copy()));
    EXPECT_EQ(c->clientCertificates(), r->clientCertificates());
    r->addPostValue("later", "x");
    EXPECT_EQ(c->postData().size(), 1u);
    EXPECT_EQ(c->requestMethod(), "POST");
    auto q = send(c);
    EXPECT_EQ(q.body, "k=%D6%D0%CE%C4");
    EXPECT_EQ(q.header("Content-Type").rfind("application/x-www-form-urlencoded; charset=", 0), 0u);
}

// A form with a file is sent from a file the engine writes: a redirect that keeps the body sends it
// whole again, and so does a copy of the sent form (built again from its values and files); the
// engine's files are gone once each request has ended.
TEST_F(FormDataTest, AFormWithAFileSurvivesARedirectAndACopy) {
    auto before = temporaryFiles();
    auto original = pictureForm("/moved");
    auto first = send(original);
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(original->responseStatusCode(), 200);
    // Compared whole, reported by size: the bodies are long.
    EXPECT_TRUE(server.requests().at(0).body == first.body) << server.requests().at(0).body.size();
    EXPECT_GT(first.body.size(), 70000u);
    EXPECT_TRUE(spinUntil([&] { return temporaryFiles() == before; }, 5));

    auto copy = std::dynamic_pointer_cast<ZRFormDataRequest>(original->copy());
    ASSERT_TRUE(copy);
    auto again = send(copy);
    EXPECT_EQ(copy->responseStatusCode(), 200);
    // The same form; its boundary is made anew when it is built.
    std::string b1 = boundaryOf(first), b2 = boundaryOf(again);
    ASSERT_FALSE(b2.empty());
    std::string expected = first.body;
    for (auto at = expected.find(b1); at != std::string::npos; at = expected.find(b1, at + b2.size()))
        expected.replace(at, b1.size(), b2);
    EXPECT_TRUE(again.body == expected) << again.body.size() << " bytes for " << expected.size();
    EXPECT_TRUE(spinUntil([&] { return temporaryFiles() == before; }, 5));
}

// A body file that cannot be read when the body is built (gone since it was added, or a folder) fails
// the request: sent without it, the upload would lose the file and still be reported finished.
TEST_F(FormDataTest, AFileThatCannotBeReadWhenTheBodyIsBuiltFailsTheRequest) {
    const std::string photo = ns::documentsDirectory() + "/photo.jpg";
    struct {
        const char* what;
        std::function<ns::Ref<ZRHTTPRequest>()> make;
        std::string failedPath;
    } cases[] = {
        {"form file gone after it was added",
         [&] {
             std::ofstream(photo, std::ios::binary) << "pixels";
             auto r = form();
             r->addPostValue("42", "id");
             r->addFile(photo, "filename");
             std::remove(photo.c_str());
             return ns::Ref<ZRHTTPRequest>(r);
         },
         photo},
        {"plain body from a missing file",
         [&] {
             auto r = ZRHTTPRequest::requestWithURL(url(server.url("/form")));
             r->setRequestMethod("POST");
             r->appendPostData(ns::Data::withString("head"));
             r->appendPostDataFromFile(photo);
             return r;
         },
         photo},
        {"plain body from a folder streamed from disk",
         [&] {
             auto r = ZRHTTPRequest::requestWithURL(url(server.url("/form")));
             r->setShouldStreamPostDataFromDisk(true);
             r->appendPostDataFromFile(ns::documentsDirectory());
             return r;
         },
         ns::documentsDirectory()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t seen = server.requestCount();
        auto rec = std::make_shared<Recorder>();
        auto r = run(c.make(), rec);
        EXPECT_EQ(rec->failed, 1);
        EXPECT_EQ(rec->finished, 0);
        EXPECT_EQ(server.requestCount(), seen);
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->code(), ZRInternalErrorWhileBuildingRequestType);
        EXPECT_EQ(r->error()->localizedDescription(), "No file exists at " + c.failedPath);
    }
}

// Text that does not convert to the form's encoding is escaped as nothing.
TEST_F(FormDataTest, EscapingInTheFormsEncoding) {
    struct {
        ns::StringEncoding encoding;
        std::string text, escaped;
    } cases[] = {
        {ns::UTF8StringEncoding, std::string("a\xFF", 2), ""},
        {ns::ISOLatin1StringEncoding, "é", "%E9"},
        {ns::ISOLatin1StringEncoding, "中", ""},
        {ns::UTF8StringEncoding, "", ""},
    };
    for (const auto& c : cases) {
        auto r = form();
        r->setStringEncoding(c.encoding);
        EXPECT_EQ(r->encodeURL(c.text), c.escaped) << c.text;
    }
}
