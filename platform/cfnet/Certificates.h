// Certificates and client identities for secure transport: a PEM certificate, an identity (a
// certificate with its private key), importing an identity from a password-protected PKCS#12 file,
// checking a client chain before it is sent, and the roots trusted beside the system's (a user's
// extra roots, process-wide and safe to set from any thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ns/Error.h"

namespace cfnet {

/// One certificate, PEM.
struct Certificate {
    std::string pem;
};

/// A client certificate with its private key, both PEM.
struct Identity {
    std::string certificatePEM;
    std::string privateKeyPEM;
};

/// What a PKCS#12 file holds: the identity and the further certificates that came with it.
struct PKCS12Contents {
    std::shared_ptr<Identity> identity;
    std::vector<std::shared_ptr<Certificate>> certificates;
};

inline constexpr long kSecAuthFailed = -25293;  // the password does not open the data
inline constexpr long kSecDecode = -26275;      // the data is not what it claims to be

/// Reads DER PKCS#12 data; a wrong password or malformed data gives an error (OS-status domain).
ns::Ref<ns::Error> importPKCS12(const std::string& data, const std::string& password, PKCS12Contents& out);

/// Nil when the identity can be sent with these further certificates: the certificate parses, the
/// key parses and belongs to it, every further certificate parses, and each certificate of the
/// chain is issued and signed by the next. Otherwise an OS-status error saying what is wrong.
ns::Ref<ns::Error> checkClientChain(const Identity& identity,
                                    const std::vector<std::shared_ptr<Certificate>>& certificates);

/// Roots trusted for every later connection, beside the system's; an empty list trusts only those.
void setAdditionalTrustedRoots(std::vector<Certificate> roots);
std::vector<Certificate> additionalTrustedRoots();

}  // namespace cfnet
