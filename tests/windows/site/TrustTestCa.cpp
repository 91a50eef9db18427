// Adds the test CA to the root store of the current user of the Wine prefix the test run made, so
// that WinHTTP trusts the local test website as it trusts the real one. Only the prefix's own
// registry changes; the machine's certificates are never touched.
// The CA is the DER file QW_SITE_CA names (scripts/run-wine-tests sets it to what its TLS front wrote).
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main() {
    const char* path = std::getenv("QW_SITE_CA");
    if (path == nullptr) {
        std::fprintf(stderr,
                     "trust_test_ca: QW_SITE_CA is not set: run the tests through scripts/run-wine-tests\n");
        return 1;
    }
    std::ifstream file(path, std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (der.empty()) {
        std::fprintf(stderr, "trust_test_ca: %s could not be read\n", path);
        return 1;
    }
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (root == nullptr) {
        std::fprintf(stderr, "trust_test_ca: the root store could not be opened (%lu)\n", GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(
        root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()),
        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(root, 0);
    if (!added) {
        std::fprintf(stderr, "trust_test_ca: the CA could not be added (%lu)\n", error);
        return 1;
    }
    return 0;
}
