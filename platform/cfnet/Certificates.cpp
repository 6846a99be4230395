/*
 * Turns PKCS#12 data into PEM text through OpenSSL, checks a client certificate chain link by
 * link, and keeps a process-wide list of extra roots. OpenSSL objects live only within one call:
 * the parse helpers return owning references, and results leave as PEM strings in Identity and
 * Certificate. Both entry points return nil for success or an OS-status error built by fail(). The
 * roots list is independent of that work and is reached under its own lock.
 */
#include "platform/cfnet/Certificates.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <mutex>

#include "platform/cfnet/StreamErrors.h"

namespace cfnet {

namespace {

using X509Ref = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyRef = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Reads the first certificate block in the text; null stands for text that holds none. The error
// queue is per thread and outlives the call, so it is cleared here lest a later OpenSSL call on
// this thread report a stale entry.
X509Ref parseCertificate(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509Ref cert(bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr, &X509_free);
    BIO_free(bio);
    ERR_clear_error();
    return cert;
}

// Null covers a malformed key and an encrypted one alike, so the caller cannot tell them apart.
KeyRef parseKey(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    // A null password callback result: an encrypted key fails instead of prompting.
    KeyRef key(bio ? PEM_read_bio_PrivateKey(
                         bio, nullptr, [](char*, int, int, void*) { return 0; }, nullptr)
                   : nullptr,
               &EVP_PKEY_free);
    BIO_free(bio);
    ERR_clear_error();
    return key;
}

std::string toPEM(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer, so the bytes must be copied before BIO_free.
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

std::string keyToPEM(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no password: the key is written unencrypted, which lets parseKey, which
    // supplies no password, read it back.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

ns::Ref<ns::Error> fail(long code, const std::string& text) {
    return ns::Error::withDescription(kErrorDomainOSStatus, code, text);
}

// Guards the vector behind roots(); hold it for as long as the reference is in use.
std::mutex rootsLock;
std::vector<Certificate>& roots() {
    static std::vector<Certificate> r;
    return r;
}

}  // namespace

ns::Ref<ns::Error> importPKCS12(const std::string& data, const std::string& password, PKCS12Contents& out) {
    // Cleared first, so a failed import cannot leave an earlier identity in the result.
    out = {};
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())),
                                                        &PKCS12_free);
    if (!p12) {
        ERR_clear_error();
        return fail(kSecDecode, "the data is not a PKCS#12 file");
    }
    // Tested before the parse so that a wrong password is reported as kSecAuthFailed and not as
    // unreadable data.
    if (!PKCS12_verify_mac(p12.get(), password.c_str(), static_cast<int>(password.size()))) {
        ERR_clear_error();
        return fail(kSecAuthFailed, "the password does not open the PKCS#12 file");
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* extra = nullptr;
    if (!PKCS12_parse(p12.get(), password.c_str(), &key, &cert, &extra)) {
        ERR_clear_error();
        return fail(kSecDecode, "the PKCS#12 file cannot be read");
    }
    // PKCS12_parse hands ownership to the caller. Key and certificate are wrapped at once, so
    // every return below frees them; the extra stack has no wrapper and is freed by hand on both
    // paths.
    KeyRef keyRef(key, &EVP_PKEY_free);
    X509Ref certRef(cert, &X509_free);
    // A file may parse well and still hold only certificates, or a key without one.
    if (!key || !cert) {
        sk_X509_pop_free(extra, X509_free);
        return fail(kSecDecode, "the PKCS#12 file holds no identity");
    }
    out.identity = std::make_shared<Identity>(Identity{toPEM(cert), keyToPEM(key)});
    // The stack is null when no further certificates came along. Its elements are only borrowed
    // here, and toPEM copies them before the stack is freed.
    for (int i = 0; extra && i < sk_X509_num(extra); ++i)
        out.certificates.push_back(std::make_shared<Certificate>(Certificate{toPEM(sk_X509_value(extra, i))}));
    sk_X509_pop_free(extra, X509_free);
    return nullptr;
}

ns::Ref<ns::Error> checkClientChain(const Identity& identity,
                                    const std::vector<std::shared_ptr<Certificate>>& certificates) {
    X509Ref leaf = parseCertificate(identity.certificatePEM);
    if (!leaf) return fail(kSSLErrorGeneric, "the client identity's certificate is not a certificate");
    if (identity.privateKeyPEM.empty()) return fail(kSSLErrorGeneric, "the client identity has no private key");
    KeyRef key = parseKey(identity.privateKeyPEM);
    if (!key) return fail(kSSLErrorGeneric, "the client identity's private key cannot be read");
    if (X509_check_private_key(leaf.get(), key.get()) != 1) {
        ERR_clear_error();
        return fail(kSSLErrorGeneric, "the client identity's private key does not belong to its certificate");
    }
    std::vector<X509Ref> chain;
    chain.push_back(std::move(leaf));
    // The leaf is chain[0], so certificates[0] becomes chain[1] and is called number 1 here, the
    // same number the link check below uses.
    for (std::size_t i = 0; i < certificates.size(); ++i) {
        X509Ref c = certificates[i] ? parseCertificate(certificates[i]->pem) : X509Ref(nullptr, &X509_free);
        if (!c) return fail(kSSLErrorGeneric, "client certificate " + std::to_string(i + 1) + " is not a certificate");
        chain.push_back(std::move(c));
    }
    // With a leaf and two further certificates, i takes 0 and 1: 0 against 1, then 1 against 2.
    // The last one is checked against nothing, and a leaf alone passes without a round.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        X509* subject = chain[i].get();
        X509* issuer = chain[i + 1].get();
        EVP_PKEY* issuerKey = X509_get0_pubkey(issuer);
        // X509_check_issued compares names and extensions but not the signature, hence X509_verify
        // as well. The issuer's key is borrowed from its certificate and must not be freed.
        bool ok = X509_check_issued(issuer, subject) == X509_V_OK && issuerKey && X509_verify(subject, issuerKey) == 1;
        ERR_clear_error();
        if (!ok) {
            return fail(kSSLErrorCertificateRejected, "the client certificate chain does not verify: certificate " +
                                                          std::to_string(i) + " is not issued by the one after it");
        }
    }
    return nullptr;
}

void setAdditionalTrustedRoots(std::vector<Certificate> r) {
    std::lock_guard<std::mutex> l(rootsLock);
    roots() = std::move(r);
}

// The copy is made while the lock is held, so the caller may walk it while another thread sets a
// new list.
std::vector<Certificate> additionalTrustedRoots() {
    std::lock_guard<std::mutex> l(rootsLock);
    return roots();
}

}  // namespace cfnet
