#include "tools/sftp/ssh_p256.h"

#include <cstring>

// Field elements are four 64-bit limbs, least significant first, kept in Montgomery form (a * 2^256 mod p) while
// computing. Points are Jacobian (X / Z^2, Y / Z^3); Z = 0 is the point at infinity. The scalar walk computes both
// the doubled and the added point for every bit and selects without a branch, so the work done does not depend on
// the secret bits.

namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;

struct Fe {
    u64 v[4];
};

struct Jac {
    Fe x, y, z;
};

constexpr Fe kP = {{0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull, 0x0000000000000000ull, 0xFFFFFFFF00000001ull}};
constexpr Fe kN = {{0xF3B9CAC2FC632551ull, 0xBCE6FAADA7179E84ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF00000000ull}};
constexpr Fe kB = {{0x3BCE3C3E27D2604Bull, 0x651D06B0CC53B0F6ull, 0xB3EBBD55769886BCull, 0x5AC635D8AA3A93E7ull}};
constexpr Fe kGx = {{0xF4A13945D898C296ull, 0x77037D812DEB33A0ull, 0xF8BCE6E563A440F2ull, 0x6B17D1F2E12C4247ull}};
constexpr Fe kGy = {{0xCBB6406837BF51F5ull, 0x2BCE33576B315ECEull, 0x8EE7EB4A7C0F9E16ull, 0x4FE342E2FE1A7F9Bull}};

bool INT_Less(const Fe& a, const Fe& b) {
    for (int i = 3; i >= 0; --i) {
        if (a.v[i] != b.v[i])
            return a.v[i] < b.v[i];
    }
    return false;
}

bool INT_IsZero(const Fe& a) {
    return (a.v[0] | a.v[1] | a.v[2] | a.v[3]) == 0;
}

// r = a - b over 256 bits; returns the borrow.
u64 INT_SubRaw(Fe& r, const Fe& a, const Fe& b) {
    u64 borrow = 0;
    for (int i = 0; i < 4; ++i) {
        u128 d = static_cast<u128>(a.v[i]) - b.v[i] - borrow;
        r.v[i] = static_cast<u64>(d);
        borrow = static_cast<u64>(d >> 64) & 1;
    }
    return borrow;
}

// Conditional move without a branch: r = flag ? a : r.
void INT_Select(Fe& r, const Fe& a, u64 flag) {
    u64 mask = 0 - flag;
    for (int i = 0; i < 4; ++i)
        r.v[i] = (r.v[i] & ~mask) | (a.v[i] & mask);
}

Fe INT_Add(const Fe& a, const Fe& b) {
    Fe r;
    u64 carry = 0;
    for (int i = 0; i < 4; ++i) {
        u128 s = static_cast<u128>(a.v[i]) + b.v[i] + carry;
        r.v[i] = static_cast<u64>(s);
        carry = static_cast<u64>(s >> 64);
    }
    Fe reduced;
    u64 borrow = INT_SubRaw(reduced, r, kP);
    // Subtract p when the sum overflowed 256 bits or is not below p.
    INT_Select(r, reduced, carry | (borrow ^ 1));
    return r;
}

Fe INT_Sub(const Fe& a, const Fe& b) {
    Fe r;
    u64 borrow = INT_SubRaw(r, a, b);
    Fe back;
    u64 carry = 0;
    for (int i = 0; i < 4; ++i) {
        u128 s = static_cast<u128>(r.v[i]) + kP.v[i] + carry;
        back.v[i] = static_cast<u64>(s);
        carry = static_cast<u64>(s >> 64);
    }
    INT_Select(r, back, borrow);
    return r;
}

// Montgomery product a * b / 2^256 mod p. -p^-1 mod 2^64 is 1 for this p.
Fe INT_Mul(const Fe& a, const Fe& b) {
    u64 t[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        u64 carry = 0;
        for (int j = 0; j < 4; ++j) {
            u128 s = static_cast<u128>(a.v[j]) * b.v[i] + t[j] + carry;
            t[j] = static_cast<u64>(s);
            carry = static_cast<u64>(s >> 64);
        }
        u128 s = static_cast<u128>(t[4]) + carry;
        t[4] = static_cast<u64>(s);
        t[5] = static_cast<u64>(s >> 64);
        u64 m = t[0];
        s = static_cast<u128>(m) * kP.v[0] + t[0];
        carry = static_cast<u64>(s >> 64);
        for (int j = 1; j < 4; ++j) {
            s = static_cast<u128>(m) * kP.v[j] + t[j] + carry;
            t[j - 1] = static_cast<u64>(s);
            carry = static_cast<u64>(s >> 64);
        }
        s = static_cast<u128>(t[4]) + carry;
        t[3] = static_cast<u64>(s);
        t[4] = t[5] + static_cast<u64>(s >> 64);
    }
    Fe r = {{t[0], t[1], t[2], t[3]}};
    Fe reduced;
    u64 borrow = INT_SubRaw(reduced, r, kP);
    INT_Select(r, reduced, (t[4] != 0) | (borrow ^ 1));
    return r;
}

Fe INT_Sqr(const Fe& a) {
    return INT_Mul(a, a);
}

// 2^512 mod p, so that INT_Mul(a, R2) puts a into Montgomery form. Built by doubling, once.
const Fe& INT_R2() {
    static const Fe r2 = [] {
        Fe x = {{1, 0, 0, 0}};
        for (int i = 0; i < 512; ++i)
            x = INT_Add(x, x);
        return x;
    }();
    return r2;
}

Fe INT_ToMont(const Fe& a) {
    return INT_Mul(a, INT_R2());
}

Fe INT_FromMont(const Fe& a) {
    Fe one = {{1, 0, 0, 0}};
    return INT_Mul(a, one);
}

// a^(p-2) = a^-1 for a in Montgomery form.
Fe INT_Invert(const Fe& a) {
    Fe e;
    Fe two = {{2, 0, 0, 0}};
    INT_SubRaw(e, kP, two);
    Fe result = INT_ToMont(Fe{{1, 0, 0, 0}});
    for (int i = 255; i >= 0; --i) {
        result = INT_Sqr(result);
        if ((e.v[i / 64] >> (i % 64)) & 1)
            result = INT_Mul(result, a);
    }
    return result;
}

Fe INT_FromBytes(const unsigned char* p) {
    Fe r;
    for (int i = 0; i < 4; ++i) {
        u64 limb = 0;
        for (int j = 0; j < 8; ++j)
            limb = (limb << 8) | p[(3 - i) * 8 + j];
        r.v[i] = limb;
    }
    return r;
}

std::string INT_ToBytes(const Fe& a) {
    std::string out(32, '\0');
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 8; ++j)
            out[(3 - i) * 8 + j] = static_cast<char>(a.v[i] >> (56 - 8 * j));
    }
    return out;
}

Jac INT_Double(const Jac& p) {
    // a = -3: alpha = 3 (X - Z^2)(X + Z^2).
    Fe delta = INT_Sqr(p.z);
    Fe gamma = INT_Sqr(p.y);
    Fe beta = INT_Mul(p.x, gamma);
    Fe t = INT_Mul(INT_Sub(p.x, delta), INT_Add(p.x, delta));
    Fe alpha = INT_Add(INT_Add(t, t), t);
    Fe beta4 = INT_Add(beta, beta);
    beta4 = INT_Add(beta4, beta4);
    Jac r;
    r.x = INT_Sub(INT_Sqr(alpha), INT_Add(beta4, beta4));
    r.z = INT_Sub(INT_Sub(INT_Sqr(INT_Add(p.y, p.z)), gamma), delta);
    Fe gamma2 = INT_Sqr(gamma);
    Fe gamma8 = INT_Add(gamma2, gamma2);
    gamma8 = INT_Add(gamma8, gamma8);
    gamma8 = INT_Add(gamma8, gamma8);
    r.y = INT_Sub(INT_Mul(alpha, INT_Sub(beta4, r.x)), gamma8);
    return r;
}

Jac INT_AddPoints(const Jac& a, const Jac& b) {
    if (INT_IsZero(a.z))
        return b;
    if (INT_IsZero(b.z))
        return a;
    Fe z1z1 = INT_Sqr(a.z);
    Fe z2z2 = INT_Sqr(b.z);
    Fe u1 = INT_Mul(a.x, z2z2);
    Fe u2 = INT_Mul(b.x, z1z1);
    Fe s1 = INT_Mul(INT_Mul(a.y, b.z), z2z2);
    Fe s2 = INT_Mul(INT_Mul(b.y, a.z), z1z1);
    Fe h = INT_Sub(u2, u1);
    Fe rr = INT_Sub(s2, s1);
    if (INT_IsZero(h)) {
        if (INT_IsZero(rr))
            return INT_Double(a);
        return Jac{};  // P + (-P)
    }
    rr = INT_Add(rr, rr);
    Fe h2 = INT_Add(h, h);
    Fe i = INT_Sqr(h2);
    Fe j = INT_Mul(h, i);
    Fe v = INT_Mul(u1, i);
    Jac r;
    r.x = INT_Sub(INT_Sub(INT_Sqr(rr), j), INT_Add(v, v));
    Fe s1j = INT_Mul(s1, j);
    r.y = INT_Sub(INT_Mul(rr, INT_Sub(v, r.x)), INT_Add(s1j, s1j));
    r.z = INT_Mul(INT_Sub(INT_Sub(INT_Sqr(INT_Add(a.z, b.z)), z1z1), z2z2), h);
    return r;
}

// Scalar given as 32 big-endian bytes; the affine point in normal (not Montgomery) form.
bool INT_ScalarMult(const unsigned char* scalar, const Fe& px, const Fe& py, Fe& outX, Fe& outY) {
    Jac base{INT_ToMont(px), INT_ToMont(py), INT_ToMont(Fe{{1, 0, 0, 0}})};
    Jac acc{};
    for (int byte = 0; byte < 32; ++byte) {
        for (int bit = 7; bit >= 0; --bit) {
            acc = INT_Double(acc);
            Jac sum = INT_AddPoints(acc, base);
            u64 take = (scalar[byte] >> bit) & 1;
            INT_Select(acc.x, sum.x, take);
            INT_Select(acc.y, sum.y, take);
            INT_Select(acc.z, sum.z, take);
        }
    }
    if (INT_IsZero(acc.z))
        return false;
    Fe zinv = INT_Invert(acc.z);
    Fe zinv2 = INT_Sqr(zinv);
    outX = INT_FromMont(INT_Mul(acc.x, zinv2));
    outY = INT_FromMont(INT_Mul(acc.y, INT_Mul(zinv2, zinv)));
    return true;
}

// y^2 = x^3 - 3x + b with both coordinates below p.
bool INT_OnCurve(const Fe& x, const Fe& y) {
    if (!INT_Less(x, kP) || !INT_Less(y, kP))
        return false;
    Fe mx = INT_ToMont(x);
    Fe my = INT_ToMont(y);
    Fe rhs = INT_Mul(INT_Sqr(mx), mx);
    Fe x3 = INT_Add(INT_Add(mx, mx), mx);
    rhs = INT_Add(INT_Sub(rhs, x3), INT_ToMont(kB));
    Fe lhs = INT_Sqr(my);
    return std::memcmp(lhs.v, rhs.v, sizeof(lhs.v)) == 0;
}

bool INT_ValidScalar(const std::string& scalar) {
    if (scalar.size() != 32)
        return false;
    Fe k = INT_FromBytes(reinterpret_cast<const unsigned char*>(scalar.data()));
    return !INT_IsZero(k) && INT_Less(k, kN);
}

}  // namespace

int32_t SSH_P256PublicPoint(const std::string& scalar, std::string& point) {
    point.clear();
    if (!INT_ValidScalar(scalar))
        return 0;
    Fe x, y;
    if (!INT_ScalarMult(reinterpret_cast<const unsigned char*>(scalar.data()), kGx, kGy, x, y))
        return 0;
    point = std::string(1, '\x04') + INT_ToBytes(x) + INT_ToBytes(y);
    return 1;
}

int32_t SSH_P256SharedSecret(const std::string& scalar, const std::string& peerPoint, std::string& secret) {
    secret.clear();
    if (!INT_ValidScalar(scalar) || peerPoint.size() != 65)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(peerPoint.data());
    Fe px = INT_FromBytes(p + 1);
    Fe py = INT_FromBytes(p + 33);
    // A point off the curve would let the peer learn bits of our scalar from the result.
    if (!INT_OnCurve(px, py))
        return 0;
    Fe x, y;
    if (!INT_ScalarMult(reinterpret_cast<const unsigned char*>(scalar.data()), px, py, x, y))
        return 0;
    secret = INT_ToBytes(x);
    return 1;
}
