// A throw-away certificate authority for the TLS fakes, made at run time with OpenSSL into a fresh
// temporary folder (removed with the object): a root, an intermediate, server certificates (good,
// expired, for another host name, issued by a root nobody trusts) and a client chain (leaf issued by
// the intermediate), also as a password-protected PKCS#12 file. No private key is ever committed.
#pragma once

#include <string>

namespace fakes {

class TestCertificates {
  public:
    /// A certificate file and its key file, both PEM.
    struct Pair {
        std::string certFile, keyFile;
    };

    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    const std::string& folder() const { return dir_; }
    std::string rootFile() const { return dir_ + "/root.pem"; }
    std::string intermediateFile() const { return dir_ + "/intermediate.pem"; }
    /// For 127.0.0.1 and "localhost", issued by the root.
    Pair server() const { return {dir_ + "/server.pem", dir_ + "/server.key"}; }
    /// Expired yesterday.
    Pair expired() const { return {dir_ + "/expired.pem", dir_ + "/expired.key"}; }
    /// Names only "wrong.example".
    Pair wrongHost() const { return {dir_ + "/wronghost.pem", dir_ + "/wronghost.key"}; }
    /// Issued by a root that is not in rootFile().
    Pair unknownRoot() const { return {dir_ + "/stranger.pem", dir_ + "/stranger.key"}; }
    /// A server certificate file carrying the leaf and `n` further (self-made, unrelated) certificates.
    Pair longChain(int n) const;
    /// The client leaf ("CN=fake client", issued by the intermediate) and its key.
    Pair client() const { return {dir_ + "/client.pem", dir_ + "/client.key"}; }
    /// The client leaf, its key and the intermediate, protected by clientPKCS12Password().
    std::string clientPKCS12File() const { return dir_ + "/client.p12"; }
    static const char* clientPKCS12Password() { return "fake-p12-pass"; }

    static std::string read(const std::string& path);

  private:
    std::string dir_;
};

}  // namespace fakes
