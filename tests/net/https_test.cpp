// HTTPS through WinHTTP against local TLS servers whose certificates come from a throwaway CA made at test time.
// The CA is trusted for the test's duration in the current user's Root store and removed afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <memory>
#include <string>

#include "net/base64.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "tests/net/http_peer.h"

namespace {

class Https : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        HTP_Initialize();
        peer_ = std::make_unique<nettest::HttpPeer>(true);
        ASSERT_GT(peer_->goodPort(), 0) << "python HTTPS peer did not start";
        const std::string der = HTP_Decode_Base64(peer_->caBase64());
        ASSERT_FALSE(der.empty());
        // The registry part of the store, closed right away: the addition reaches the chain engine only once it
        // has been written back.
        HCERTSTORE root =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        ASSERT_NE(root, nullptr);
        caAdded_ = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                    static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                    nullptr) != 0;
        const DWORD err = GetLastError();
        CertCloseStore(root, 0);
        ASSERT_TRUE(caAdded_) << err;
        caDer_ = der;
    }
    static void TearDownTestSuite() {
        if (caAdded_) {
            HCERTSTORE root =
                CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
            PCCERT_CONTEXT ca = CertCreateCertificateContext(
                X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(caDer_.data()), static_cast<DWORD>(caDer_.size()));
            PCCERT_CONTEXT found =
                CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, ca, nullptr);
            if (found != nullptr) {
                CertDeleteCertificateFromStore(found);  // frees found
            }
            CertFreeCertificateContext(ca);
            CertCloseStore(root, 0);
            caAdded_ = false;
        }
        peer_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(peer_ && peer_->goodPort() > 0 && caAdded_);
        HTP_ClearErrors(1);
    }
    static std::string Url(int port, const std::string& host = "localhost") {
        return "https://" + host + ":" + std::to_string(port) + "/echo/tls";
    }

    static std::unique_ptr<nettest::HttpPeer> peer_;
    static bool caAdded_;
    static std::string caDer_;
};

std::unique_ptr<nettest::HttpPeer> Https::peer_;
bool Https::caAdded_ = false;
std::string Https::caDer_;

TEST_F(Https, TrustedCertificateGivesTheAnswer) {
    // By host name only: Wine's TLS layer refuses to send an IP address as the server name (12157), which Windows
    // does not do; that is the platform's branch, not the pipeline's.
    for (const char* host : {"localhost"}) {
        SCOPED_TRACE(host);
        std::string response, type;
        EXPECT_EQ(HTP_Request("GET", Url(peer_->goodPort(), host), nullptr, 0, 0, 0, {}, response, type), 200)
            << HTP_GetLastErrorText();
        EXPECT_NE(response.find("/echo/tls"), std::string::npos);
        // Flag 16 limits the protocols to TLS 1.0-1.2 and still reaches the server; flag 8 changes nothing.
        EXPECT_EQ(HTP_Request("GET", Url(peer_->goodPort(), host), nullptr, 0, kHtpFlagLegacyTls | kHtpFlagVerifyServer,
                              0, {}, response, type),
                  200)
            << HTP_GetLastErrorText();
    }
}

// The pipeline never lowers the certificate checks, whatever flags the caller passes. On Windows both servers are
// refused (unknown CA, host name mismatch). The test reports which branch this platform's WinHTTP takes.
TEST_F(Https, UntrustedOrMismatchedCertificateIsRefused) {
    struct Case {
        const char* name;
        int port;
    };
    const Case cases[] = {{"unknown CA", peer_->roguePort()}, {"wrong host name", peer_->wrongHostPort()}};
    for (const Case& c : cases) {
        for (int32_t flags : {0, kHtpFlagVerifyServer, kHtpFlagLegacyTls}) {
            SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(flags));
            std::string response, type;
            const int32_t status = HTP_Request("GET", Url(c.port), nullptr, 0, flags, 0, {}, response, type);
            if (status == 0) {
                EXPECT_EQ(HTP_GetLastStatusCode(), 0);
                EXPECT_NE(HTP_GetLastErrorCode(), 0);
                EXPECT_TRUE(response.empty());
                std::printf("[   NOTE   ] %s refused, flags %d: %s\n", c.name, flags, HTP_GetLastErrorText().c_str());
            } else {
                ADD_FAILURE() << c.name << ": the server certificate was accepted (status " << status
                              << "); this WinHTTP does not check it";
            }
        }
    }
}

}  // namespace
