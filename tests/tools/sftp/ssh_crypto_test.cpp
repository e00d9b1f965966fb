#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_p256.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(SshCrypto, Sha256KnownDigests) {
    ASSERT_EQ(SFTP_CryptoInit(), 1) << SFTP_GetCryptoInitError();
    EXPECT_EQ(Hex(SFTP_Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(SFTP_Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(SFTP_Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Hex(SFTP_Sha256(std::string(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(SshCrypto, HmacSha256MatchesRfc4231) {
    struct Case {
        std::string key;
        std::string data;
        const char* mac;
    };
    std::string key4;
    for (int i = 1; i <= 25; ++i)
        key4.push_back(static_cast<char>(i));
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {key4, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(20, '\x0c'), "Test With Truncation",
         "a3b6167473100ee06e0c796c2955552bfa6f7c0a6a8aef8b93f860aab0cd20c5"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    int n = 1;
    for (const Case& c : cases)
        EXPECT_EQ(Hex(SFTP_HmacSha256(c.key, c.data)), c.mac) << "RFC 4231 case " << n++;
}

TEST(SshCrypto, RandomBytesRespectTheCountLimits) {
    EXPECT_EQ(SFTP_RandomBytes(0), "");
    EXPECT_EQ(SFTP_RandomBytes(65537), "");
    EXPECT_EQ(SFTP_RandomBytes(65536).size(), 65536u);
    std::string a = SFTP_RandomBytes(32), b = SFTP_RandomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    std::string keep = "unchanged";
    EXPECT_FALSE(SFTP_FillRandom(keep, 0));
    EXPECT_EQ(keep, "unchanged");
    EXPECT_TRUE(SFTP_FillRandom(keep, 16));
    EXPECT_EQ(keep.size(), 16u);
}

// NIST SP 800-38A F.5.1: the key stream runs across block boundaries and across separate calls on one slot.
TEST(SshCrypto, AesCtrContinuesOneKeyStreamAcrossCalls) {
    const std::string key = Unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string plain = Unhex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
        "f69f2445df4f9b17ad2b417be66c3710");
    const std::string expected =
        "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab"
        "1e031dda2fbe03d1792170a0f3009cee";
    int32_t whole = SFTP_AesCtrCreate(kSftpCtrKindAes128, key, Unhex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    ASSERT_NE(whole, 0);
    EXPECT_EQ(Hex(SFTP_AesCtrProcess(whole, plain)), expected);
    SFTP_AesCtrFree(whole);

    // Chunks of 16, 16 and 32 bytes give the same stream as one call.
    int32_t chunked = SFTP_AesCtrCreate(kSftpCtrKindAes128, key, Unhex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    std::string out = SFTP_AesCtrProcess(chunked, plain.substr(0, 16));
    out += SFTP_AesCtrProcess(chunked, plain.substr(16, 16));
    out += SFTP_AesCtrProcess(chunked, plain.substr(32));
    EXPECT_EQ(Hex(out), expected);
    SFTP_AesCtrFree(chunked);

    // 33 bytes use three counter values; the next call starts with the fourth (the fourth block of the vector).
    int32_t partial = SFTP_AesCtrCreate(kSftpCtrKindAes128, key, Unhex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    EXPECT_EQ(Hex(SFTP_AesCtrProcess(partial, plain.substr(0, 33))), expected.substr(0, 66));
    EXPECT_EQ(Hex(SFTP_AesCtrProcess(partial, plain.substr(48))), expected.substr(96));
    SFTP_AesCtrFree(partial);

    // The counter wraps from all 0xFF to all zero.
    int32_t wrap = SFTP_AesCtrCreate(kSftpCtrKindAes128, key, std::string(16, '\xff'));
    EXPECT_EQ(Hex(SFTP_AesCtrProcess(wrap, std::string(48, '\0'))),
              "8af2860142f786f409307c1a3f7eaaac7df76b0c1ab899b33e42f047b91b546f57127d4034b1bebfaef466b9c7726fc6");
    SFTP_AesCtrFree(wrap);
    EXPECT_EQ(SFTP_AesCtrProcess(wrap, "x"), "");  // a freed slot does nothing
}

TEST(SshCrypto, CounterIncrementCarries) {
    struct Case {
        std::string before, after;
    };
    const Case cases[] = {
        {Unhex("0000000000000000000000000000ffff"), Unhex("00000000000000000000000000010000")},
        {std::string(16, '\xff'), std::string(16, '\0')},
        {Unhex("000000000000000000000000000000fe"), Unhex("000000000000000000000000000000ff")},
    };
    for (const Case& c : cases) {
        std::string counter = c.before;
        SFTP_CtrIncrement(counter);
        EXPECT_EQ(Hex(counter), Hex(c.after));
    }
}

TEST(SshCrypto, SlotTablesRefuseBadArgumentsAndOverflow) {
    const std::string key(16, 'k');
    EXPECT_EQ(SFTP_AesCtrCreate(1, key, key), 0);
    EXPECT_EQ(SFTP_AesCtrCreate(kSftpCtrKindAes128, key.substr(0, 15), key), 0);
    EXPECT_EQ(SFTP_AesCtrCreate(kSftpCtrKindAes128, key, key.substr(0, 15)), 0);
    EXPECT_EQ(SFTP_AesCtrProcess(0, "x"), "");
    EXPECT_EQ(SFTP_AesCtrProcess(33, "x"), "");
    EXPECT_EQ(SFTP_AesCtrFree(0), 1);
    EXPECT_EQ(SFTP_EcdhInit(2), 0);

    std::vector<int32_t> ctr, ecdh;
    for (int i = 0; i < kSftpCryptoSlots; ++i) {
        ctr.push_back(SFTP_AesCtrCreate(kSftpCtrKindAes128, key, key));
        ecdh.push_back(SFTP_EcdhInit(kSftpEcdhKindP256));
        ASSERT_NE(ctr.back(), 0) << i;
        ASSERT_NE(ecdh.back(), 0) << i;
    }
    EXPECT_EQ(SFTP_AesCtrCreate(kSftpCtrKindAes128, key, key), 0);
    EXPECT_EQ(SFTP_EcdhInit(kSftpEcdhKindP256), 0);
    for (int32_t slot : ctr)
        SFTP_AesCtrFree(slot);
    for (int32_t slot : ecdh)
        SFTP_EcdhFree(slot);
    int32_t again = SFTP_AesCtrCreate(kSftpCtrKindAes128, key, key);
    EXPECT_NE(again, 0);
    SFTP_AesCtrFree(again);
}

// RFC 5903 section 8.1 (256-bit random ECP group).
TEST(SshCrypto, P256ArithmeticMatchesRfc5903) {
    const std::string i = Unhex("c88f01f510d9ac3f70a292daa2316de544e9aab8afe84049c62a9c57862d1433");
    const std::string r = Unhex("c6ef9c5d78ae012a011164acb397ce2088685d8f06bf9be0b283ab46476bee53");
    const std::string gi = Unhex(
        "04dad0b65394221cf9b051e1feca5787d098dfe637fc90b9ef945d0c37725811805271a0461cdb8252d61f1c456fa3e59ab1f45b33"
        "accf5f58389e0577b8990bb3");
    const std::string gr = Unhex(
        "04d12dfb5289c8d4f81208b70270398c342296970a0bccb74c736fc7554494bf6356fbf3ca366cc23e8157854c13c58d6aac23f046"
        "ada30f8353e74f33039872ab");
    const char* shared = "d6840f6b42f6edafd13116e0e12565202fef8e9ece7dce03812464d04b9442de";

    std::string point, secret;
    ASSERT_EQ(SSH_P256PublicPoint(i, point), 1);
    EXPECT_EQ(Hex(point), Hex(gi));
    ASSERT_EQ(SSH_P256PublicPoint(r, point), 1);
    EXPECT_EQ(Hex(point), Hex(gr));
    ASSERT_EQ(SSH_P256SharedSecret(i, gr, secret), 1);
    EXPECT_EQ(Hex(secret), shared);
    ASSERT_EQ(SSH_P256SharedSecret(r, gi, secret), 1);
    EXPECT_EQ(Hex(secret), shared);

    // A point off the curve, a coordinate of p or more, and bad scalars are refused.
    std::string offCurve = gr;
    offCurve[64] = static_cast<char>(offCurve[64] ^ 1);
    EXPECT_EQ(SSH_P256SharedSecret(i, offCurve, secret), 0);
    EXPECT_EQ(secret, "");
    std::string bigX = "\x04" + std::string(32, '\xff') + gr.substr(33);
    EXPECT_EQ(SSH_P256SharedSecret(i, bigX, secret), 0);
    EXPECT_EQ(SSH_P256SharedSecret(i, gr.substr(0, 64), secret), 0);
    EXPECT_EQ(SSH_P256PublicPoint(std::string(32, '\0'), point), 0);
    EXPECT_EQ(SSH_P256PublicPoint(std::string(32, '\xff'), point), 0);  // above the group order
}

TEST(SshCrypto, EcdhSlotsAgreeOnTheSharedSecret) {
    int32_t a = SFTP_EcdhInit(kSftpEcdhKindP256);
    int32_t b = SFTP_EcdhInit(kSftpEcdhKindP256);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    std::string pa, pb, first;
    ASSERT_TRUE(SFTP_EcdhGenerateKey(a, first));
    ASSERT_TRUE(SFTP_EcdhGenerateKey(a, pa));  // a second key replaces the first
    ASSERT_TRUE(SFTP_EcdhGenerateKey(b, pb));
    ASSERT_EQ(pa.size(), 65u);
    EXPECT_EQ(pa[0], '\x04');
    EXPECT_NE(first, pa);

    std::string sa, sb;
    ASSERT_EQ(SFTP_EcdhComputeSecret(a, pb, sa), 1);
    ASSERT_EQ(SFTP_EcdhComputeSecret(b, pa, sb), 1);
    EXPECT_EQ(sa.size(), 32u);
    EXPECT_EQ(Hex(sa), Hex(sb));  // equal only if slot a uses its second key pair

    EXPECT_EQ(SFTP_EcdhComputeSecret(a, pb.substr(0, 64), sa), 0);
    EXPECT_EQ(sa, "");
    EXPECT_EQ(SFTP_EcdhComputeSecret(a, pb + "x", sa), 0);
    SFTP_EcdhFree(a);
    SFTP_EcdhFree(b);
    EXPECT_EQ(SFTP_EcdhComputeSecret(a, pb, sa), 0);
}

}  // namespace
