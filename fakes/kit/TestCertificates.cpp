/*
 * Builds a small PKI on disk for TLS tests. The constructor makes a temporary folder, then issues
 * certificates top down, because each issued certificate needs its issuer's certificate and key
 * still in memory. makeCert fills and signs one X509 object, addExtension turns text into its
 * extensions, and writeCerts and writeKey store the results as PEM under the paths the accessors
 * return. OpenSSL objects are held by unique_ptr with the matching free function, so an exception
 * half way frees them. The failures checked here are thrown as std::runtime_error.
 */
#include "fakes/kit/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fakes {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Seconds in a day, the unit X509_gmtime_adj expects; the longest span used, 3650 days, is
// 315360000 and still fits a 32-bit long.
constexpr long kDay = 24 * 3600;

// The returned pointer owns the key, and callers lend it out with get(), so it must outlive every
// certificate signed with it.
Key makeKey() {
    Key k(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!k) throw std::runtime_error("test certificates: cannot make a key");
    return k;
}

// The context tells OpenSSL which certificate is the subject and which the issuer; values such as
// "hash" and "keyid:always" are computed from those two. X509_add_ext stores its own copy, so ext
// is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("test certificates: bad extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Filled by position in the calls below, so reordering or inserting fields silently changes their
// meaning. The two times are offsets in seconds from now; starting a day back tolerates clocks
// that differ a little.
struct Spec {
    std::string commonName;
    bool authority = false;
    std::string altNames;  // "IP:127.0.0.1,DNS:localhost"; empty for none
    long notBefore = -kDay, notAfter = 365 * kDay;
};

// Signed by `issuer` with `issuerKey`, or self-signed when issuer is null.
Cert makeCert(const Spec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    // Shared by all calls in the process, so certificates of one issuer get different serial
    // numbers; the first one made gets 2.
    static long serial = 1;
    Cert c(X509_new(), &X509_free);
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), spec.notBefore);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), spec.notAfter);
    X509_set_pubkey(c.get(), key);
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Fake Trade Test"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(spec.commonName.c_str()), -1, -1, 0);
    // For a self-signed certificate the signer is the certificate itself, so its subject name must
    // already be filled in before it is copied as the issuer name.
    X509* signer = issuer ? issuer : c.get();
    X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
    addExtension(c.get(), signer, NID_basic_constraints, spec.authority ? "critical,CA:TRUE" : "CA:FALSE");
    addExtension(c.get(), signer, NID_key_usage,
                 spec.authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    // "hash" is taken from the public key, so X509_set_pubkey has to come first. The authority key
    // identifier of a certificate issued later is copied from this one.
    addExtension(c.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) addExtension(c.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (!spec.altNames.empty()) addExtension(c.get(), signer, NID_subject_alt_name, spec.altNames);
    // Signing comes last because the signature covers all the fields and extensions set above.
    if (!X509_sign(c.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        throw std::runtime_error("test certificates: cannot sign");
    return c;
}

FILE* openFile(const std::string& path, const char* mode) {
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f) throw std::runtime_error("test certificates: cannot write " + path);
    return f;
}

// Keeps the order given and replaces an existing file.
void writeCerts(const std::string& path, std::initializer_list<X509*> certs) {
    FILE* f = openFile(path, "w");
    for (X509* c : certs) PEM_write_X509(f, c);
    std::fclose(f);
}

// No cipher and no passphrase: the key is written unencrypted, so a server can load it without a
// prompt.
void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = openFile(path, "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

const char* kServerNames = "IP:127.0.0.1,DNS:localhost";

}  // namespace

TestCertificates::TestCertificates() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tradedir-pki-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated buffer instead
    // of the string's own constant text.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("test certificates: no temporary folder");
    dir_ = buf.data();

    Key rootKey = makeKey();
    Cert root = makeCert({"Fake Root CA", true, "", -kDay, 3650 * kDay}, rootKey.get(), nullptr, nullptr);
    writeCerts(rootFile(), {root.get()});

    Key midKey = makeKey();
    Cert mid = makeCert({"Fake Intermediate CA", true, ""}, midKey.get(), root.get(), rootKey.get());
    writeCerts(intermediateFile(), {mid.get()});

    // Makes a key and a leaf, writes both files and drops the objects; nothing is issued from
    // these leaves later.
    auto serverLike = [&](const Pair& files, Spec spec, X509* issuer, EVP_PKEY* issuerKey) {
        Key k = makeKey();
        Cert c = makeCert(spec, k.get(), issuer, issuerKey);
        writeCerts(files.certFile, {c.get()});
        writeKey(files.keyFile, k.get());
    };
    serverLike(server(), {"127.0.0.1", false, kServerNames}, root.get(), rootKey.get());
    // Valid from 30 days ago until one day ago, so only the date is wrong: names and issuer match
    // the good server certificate.
    serverLike(expired(), {"127.0.0.1", false, kServerNames, -30 * kDay, -kDay}, root.get(), rootKey.get());
    serverLike(wrongHost(), {"wrong.example", false, "DNS:wrong.example"}, root.get(), rootKey.get());
    // This root is not written to any file, so a client that trusts rootFile() finds no path to
    // the leaf issued from it.
    Key strangerKey = makeKey();
    Cert stranger = makeCert({"Stranger Root CA", true, ""}, strangerKey.get(), nullptr, nullptr);
    serverLike(unknownRoot(), {"127.0.0.1", false, kServerNames}, stranger.get(), strangerKey.get());

    Key clientKey = makeKey();
    Cert client = makeCert({"fake client", false, ""}, clientKey.get(), mid.get(), midKey.get());
    // The local variable client hides the method of that name, hence this->.
    writeCerts(this->client().certFile, {client.get()});
    writeKey(this->client().keyFile, clientKey.get());

    // The stack only borrows the intermediate: sk_X509_free releases the stack and leaves the
    // certificate to mid.
    STACK_OF(X509)* extra = sk_X509_new_null();
    sk_X509_push(extra, mid.get());
    PKCS12* p12 =
        PKCS12_create(clientPKCS12Password(), "fake client", clientKey.get(), client.get(), extra, 0, 0, 0, 0, 0);
    sk_X509_free(extra);
    if (!p12) throw std::runtime_error("test certificates: cannot make the PKCS#12 file");
    FILE* f = openFile(clientPKCS12File(), "wb");
    i2d_PKCS12_fp(f, p12);
    std::fclose(f);
    PKCS12_free(p12);
}

TestCertificates::~TestCertificates() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

// The leaf is self-signed, and so are the fillers. With n = 3 the file holds four certificates; a
// second call with the same n overwrites both files with new ones.
TestCertificates::Pair TestCertificates::longChain(int n) const {
    Pair files{dir_ + "/chain" + std::to_string(n) + ".pem", dir_ + "/chain" + std::to_string(n) + ".key"};
    Key k = makeKey();
    Cert leaf = makeCert({"127.0.0.1", false, kServerNames}, k.get(), nullptr, nullptr);
    writeCerts(files.certFile, {leaf.get()});
    writeKey(files.keyFile, k.get());
    // Appends, so the leaf stays first, where a TLS server looks for the certificate that matches
    // its key.
    FILE* f = openFile(files.certFile, "a");
    for (int i = 0; i < n; ++i) {
        Key ik = makeKey();
        Cert c = makeCert({"Filler " + std::to_string(i), true, ""}, ik.get(), nullptr, nullptr);
        PEM_write_X509(f, c.get());
    }
    std::fclose(f);
    return files;
}

// Gives an empty string when the file cannot be opened.
std::string TestCertificates::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace fakes
