#include <gtest/gtest.h>

#include <string>

#include "support/test_env.h"
#include "tools/sftp/ssh_test_keys.h"
#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_wire.h"

namespace {

using namespace sshkeys;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class SshRsaKeys : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testenv::MakeScratchDir(L"ssh_rsa"); }
    void TearDown() override { testenv::RemoveTree(dir_); }

    // Writes the text as a key file and loads it.
    int32_t Load(const std::string& fileText,
                 const std::string& passphrase,
                 std::string& publicBlob,
                 std::string& privateBlob) {
        std::wstring path = dir_ + L"\\key" + std::to_wstring(++count_) + L".pem";
        EXPECT_TRUE(testenv::WriteBytes(path, fileText));
        return SFTP_LoadRsaPrivateKey(path, passphrase, publicBlob, privateBlob);
    }

    std::wstring dir_;
    int count_ = 0;
};

TEST_F(SshRsaKeys, EncryptedPkcs1AndPkcs8LoadTheSameKey) {
    const std::string expectedPublic = SFTP_Base64Decode(kPublicBase64);
    std::string pub, priv;
    ASSERT_EQ(Load(kPkcs8, "", pub, priv), 1) << SFTP_GetCryptoError();
    EXPECT_EQ(pub, expectedPublic);
    ASSERT_EQ(Load(kEncryptedPkcs1, kPassphrase, pub, priv), 1) << SFTP_GetCryptoError();
    EXPECT_EQ(pub, expectedPublic);
    // The cipher name is matched without regard to case.
    ASSERT_EQ(Load(Replace(kEncryptedPkcs1, "AES-128-CBC", "aes-128-cbc"), kPassphrase, pub, priv), 1);
    EXPECT_EQ(SSH_HostKeyFingerprint(pub), kPublicFingerprint);

    // A signature made with the loaded private key verifies with the public key, and only over the same data.
    std::string signature;
    ASSERT_EQ(SFTP_RsaSignSha256(priv, "exchange hash", signature), 1) << SFTP_GetCryptoError();
    int32_t pos = 1;
    EXPECT_EQ(SSH_ReadString(signature, pos), "rsa-sha2-256");
    EXPECT_EQ(SSH_ReadString(signature, pos).size(), 128u);
    EXPECT_EQ(SFTP_RsaVerifySha256(pub, "exchange hash", signature), 1) << SFTP_GetCryptoError();
    EXPECT_EQ(SFTP_RsaVerifySha256(pub, "exchange hasH", signature), 0);
    EXPECT_EQ(SFTP_GetCryptoError(), "RSA SHA256 signature verification failed");
}

TEST_F(SshRsaKeys, KeyFileErrorsNameTheCause) {
    const std::string openssh =
        "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n-----END OPENSSH PRIVATE KEY-----\n";
    struct Case {
        std::string text;
        std::string passphrase;
        const char* error;
    };
    const Case cases[] = {
        {openssh, "", "Unsupported RSA private key format"},
        {Replace(Replace(kPkcs8, "BEGIN PRIVATE KEY", "begin private key"), "END PRIVATE KEY", "end private key"), "",
         "Unsupported RSA private key format"},
        {"-----begin encrypted private key-----\nAAAA\n-----end encrypted private key-----\n", "",
         "Encrypted PKCS#8 private keys are not supported"},
        {Replace(kPkcs8, "-----END PRIVATE KEY-----", ""), "", "Invalid PEM private key file"},
        {Replace(kPkcs8, "-----BEGIN PRIVATE KEY-----\n", "-----BEGIN PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"),
         kPassphrase, "Only legacy encrypted RSA PEM keys are supported"},
        {kEncryptedPkcs1, "   ", "Passphrase required for encrypted PEM private key"},
        {kEncryptedPkcs1, "", "Passphrase required for encrypted PEM private key"},
        {Replace(kEncryptedPkcs1, "AES-128-CBC", "AES-256-CBC"), kPassphrase, "Unsupported encrypted PEM cipher"},
        {Replace(kEncryptedPkcs1, "DEK-Info: AES-128-CBC,", "DEK-Info: AES-128-CBC "), kPassphrase,
         "Missing DEK-Info header in encrypted PEM"},
        {Replace(kEncryptedPkcs1, "129CB52E1B6A545FDE37C335526EF15A", "129CB52E1B6A545FDE37C335526EF1"), kPassphrase,
         "Invalid encrypted PEM IV"},
        {Replace(kEncryptedPkcs1, "129CB52E1B6A545FDE37C335526EF15A", "129CB52E1B6A545FDE37C335526EF15A0"), kPassphrase,
         "Invalid encrypted PEM IV"},
        {kEncryptedPkcs1, "open sesamE", "Failed to decrypt encrypted PEM private key"},
        {"-----BEGIN RSA PRIVATE KEY-----\nAgEA\n-----END RSA PRIVATE KEY-----\n", "",
         "Invalid RSA private key DER sequence"},
        {"-----BEGIN PRIVATE KEY-----\nAgEA\n-----END PRIVATE KEY-----\n", "", "Invalid PKCS#8 RSA private key"},
    };
    for (const Case& c : cases) {
        std::string pub = "stale", priv = "stale";
        EXPECT_EQ(Load(c.text, c.passphrase, pub, priv), 0) << c.error;
        EXPECT_EQ(SFTP_GetCryptoError(), c.error);
        EXPECT_EQ(pub, "");
        EXPECT_EQ(priv, "");
    }
    std::string pub, priv;
    EXPECT_EQ(SFTP_LoadRsaPrivateKey(dir_ + L"\\missing.pem", "", pub, priv), 0);
    EXPECT_EQ(SFTP_GetCryptoError(), "RSA key file not found");
}

TEST(SshRsa, DerLengthForms) {
    struct Case {
        std::string der;
        bool ok;
        uint32_t length;
    };
    const Case cases[] = {
        {std::string("\x05", 1), true, 5},
        {std::string("\x81\x80", 2), true, 128},
        {std::string("\x82\x01\x00", 3), true, 256},
        {std::string("\x80", 1), false, 0},                      // indefinite
        {std::string("\x85\x00\x00\x00\x01\x00", 6), false, 0},  // five length bytes
        {std::string("\x82\x01", 2), false, 0},                  // length bytes missing
    };
    for (const Case& c : cases) {
        int32_t pos = 1;
        uint32_t length = 99;
        EXPECT_EQ(SFTP_DerReadLength(c.der, pos, length), c.ok) << testing::PrintToString(c.der);
        if (c.ok) {
            EXPECT_EQ(length, c.length);
        }
    }
    EXPECT_EQ(SFTP_FitLength(std::string("\x01\x02\x03", 3), 2), std::string("\x02\x03", 2));
    EXPECT_EQ(SFTP_FitLength(std::string("\x01", 1), 3), std::string("\x00\x00\x01", 3));
    EXPECT_EQ(SFTP_StripLeadingZeros(std::string("\x00\x00\x05", 3)), std::string("\x05", 1));
    EXPECT_EQ(SFTP_StripLeadingZeros(std::string("\x00", 1)), std::string("\x00", 1));
}

TEST_F(SshRsaKeys, SignatureLengthIsCheckedAgainstTheModulus) {
    std::string pub, priv;
    ASSERT_EQ(Load(kPkcs8, "", pub, priv), 1);
    // Find data whose signature starts with a zero byte: without that byte it must still verify (padded back).
    std::string data, raw;
    for (int i = 0; i < 4000 && (raw.empty() || raw[0] != '\0'); ++i) {
        data = "data " + std::to_string(i);
        std::string blob;
        ASSERT_EQ(SFTP_RsaSignSha256(priv, data, blob), 1);
        int32_t pos = 1;
        SSH_ReadString(blob, pos);
        raw = SSH_ReadString(blob, pos);
    }
    ASSERT_EQ(raw[0], '\0');
    auto blobOf = [](const std::string& name, const std::string& sig) {
        return SSH_EncodeString(name) + SSH_EncodeString(sig);
    };
    EXPECT_EQ(SFTP_RsaVerifySha256(pub, data, blobOf("rsa-sha2-256", raw.substr(1))), 1);
    EXPECT_EQ(SFTP_RsaVerifySha256(pub, data, blobOf("rsa-sha2-256", std::string(1, '\0') + raw)), 0);
    EXPECT_EQ(SFTP_GetCryptoError(), "Invalid SSH RSA signature length");
    EXPECT_EQ(SFTP_RsaVerifySha256(pub, data, blobOf("ssh-rsa", raw)), 0);
    EXPECT_EQ(SFTP_GetCryptoError(), "Unsupported SSH RSA signature algorithm");
    EXPECT_EQ(SFTP_RsaVerifySha256(SSH_EncodeString("ssh-dss") + pub.substr(11), data, blobOf("rsa-sha2-256", raw)), 0);
    EXPECT_EQ(SFTP_GetCryptoError(), "Unsupported SSH public key algorithm");
}

TEST(SshRsa, FingerprintFormAndComparison) {
    const std::string fp = kPublicFingerprint;
    std::string lowerOne = fp;
    lowerOne[10] = static_cast<char>(lowerOne[10] == 'l' ? 'L' : 'l');
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {fp, true},
        {"  " + fp + "  ", true},
        {"sha256:" + fp.substr(7), false},
        {fp.substr(0, 49), false},
        {fp + "A", false},
        {fp.substr(0, 49) + "-", false},
        {fp.substr(0, 49) + "_", false},
        {fp.substr(0, 49) + "=", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SSH_IsValidFingerprint(c.text), c.valid) << "'" << c.text << "'";
    EXPECT_TRUE(SSH_FingerprintsMatch(fp, " " + fp));
    EXPECT_FALSE(SSH_FingerprintsMatch(fp, lowerOne));
    EXPECT_FALSE(SSH_FingerprintsMatch("", ""));
    // Any blob gives 50 characters without padding.
    for (const std::string& blob : {std::string(), std::string("x"), std::string(1000, 'y')}) {
        std::string f = SSH_HostKeyFingerprint(blob);
        EXPECT_EQ(f.size(), 50u);
        EXPECT_NE(f.back(), '=');
        EXPECT_TRUE(SSH_IsValidFingerprint(f));
    }
}

}  // namespace
