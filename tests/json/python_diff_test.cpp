// Differential test against Python's json module: generated documents are parsed and written compact by the
// library and, over a loopback socket, loaded and dumped with sorted keys by Debian's python3. Both texts must be
// the same once \u escapes are written one way (Python writes every non-ASCII unit as an escape with lower-case
// digits; the library writes upper-case digits and keeps non-ASCII units of long strings as they are).
//
// The generator stays inside what both accept alike: keys without blanks at their ends, not empty and below
// U+D800 (Python orders keys by code point, the library by UTF-16 unit), no U+00A0 (the library turns it into a
// blank) and no U+007F (Python escapes it), and numbers already in the form Python writes them.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "json_fixture.h"
#include "support/peer_process.h"

namespace {

constexpr char kPeerScript[] =
    "import json,socket,struct\n"
    "srv=socket.socket()\n"
    "srv.bind(('127.0.0.1',0))\n"
    "srv.listen(1)\n"
    "announce(srv.getsockname()[1])\n"
    "c,_=srv.accept()\n"
    "f=c.makefile('rwb')\n"
    "while True:\n"
    "    h=f.read(4)\n"
    "    if len(h)<4: break\n"
    "    n=struct.unpack('>I',h)[0]\n"
    "    if n==0: break\n"
    "    text=f.read(n).decode('utf-8')\n"
    "    try:\n"
    "        out=json.dumps(json.loads(text),sort_keys=True,separators=(',',':'),ensure_ascii=True)\n"
    "    except Exception as e:\n"
    "        out='!'+type(e).__name__+': '+str(e)\n"
    "    b=out.encode('ascii','backslashreplace')\n"
    "    f.write(struct.pack('>I',len(b))+b)\n"
    "    f.flush()\n";

class Generator {
  public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    std::wstring Document() {
        std::wstring out;
        Space(out);
        const int kind = Pick(10);
        if (kind == 0) {
            Scalar(out);
        } else if (kind < 6) {
            Object(out, 1);
        } else {
            Array(out, 1);
        }
        Space(out);
        return out;
    }

    // Containers nested `levels` deep, each holding a scalar beside the next level.
    std::wstring Deep(int levels) {
        std::wstring out;
        for (int i = 0; i < levels; ++i) {
            if (i % 2) {
                out += L"{\"k" + std::to_wstring(i) + L"\":";
            } else {
                out += L"[";
                Scalar(out);
                out += L",";
            }
        }
        Scalar(out);
        for (int i = levels - 1; i >= 0; --i) {
            out += (i % 2) ? L"}" : L"]";
        }
        return out;
    }

  private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void Space(std::wstring& out) {
        static const wchar_t* const kSpaces[] = {L"", L"", L"", L" ", L"\n", L"\t", L"\r\n  ", L"  "};
        out += kSpaces[Pick(8)];
    }

    void Value(std::wstring& out, int depth) {
        const int kind = depth >= 7 ? 9 : Pick(12);
        if (kind < 2) {
            Object(out, depth + 1);
        } else if (kind < 4) {
            Array(out, depth + 1);
        } else {
            Scalar(out);
        }
    }

    void Object(std::wstring& out, int depth) {
        out += L'{';
        const int n = Pick(7);
        std::vector<std::wstring> keys;
        for (int i = 0; i < n; ++i) {
            if (i) {
                out += L',';
            }
            Space(out);
            // Now and then a key repeats: the last member of that name wins on both sides.
            std::wstring key = (!keys.empty() && Pick(6) == 0)
                                   ? keys[static_cast<size_t>(Pick(static_cast<int>(keys.size())))]
                                   : Key();
            keys.push_back(key);
            out += key;
            Space(out);
            out += L':';
            Space(out);
            Value(out, depth);
            Space(out);
        }
        out += L'}';
    }

    void Array(std::wstring& out, int depth) {
        out += L'[';
        const int n = Pick(7);
        for (int i = 0; i < n; ++i) {
            if (i) {
                out += L',';
            }
            Space(out);
            Value(out, depth);
            Space(out);
        }
        out += L']';
    }

    void Scalar(std::wstring& out) {
        switch (Pick(8)) {
            case 0:
                out += L"true";
                break;
            case 1:
                out += L"false";
                break;
            case 2:
                out += L"null";
                break;
            case 3:
            case 4:
                Number(out);
                break;
            default:
                String(out, Pick(20) == 0 ? 1000 + Pick(100) : Pick(24), true);
                break;
        }
    }

    std::wstring Digits(int count, bool leadingNonZero) {
        std::wstring d;
        for (int i = 0; i < count; ++i) {
            d += static_cast<wchar_t>(L'0' + ((i == 0 && leadingNonZero) ? 1 + Pick(9) : Pick(10)));
        }
        return d;
    }

    // Integers and floats in the form Python writes them: shortest digits (at most 15 significant ones, so they
    // read back unchanged), fixed notation from 1e-4 up to below 1e16 (with ".0" when whole), else "e" with a
    // sign and at least two exponent digits.
    void Number(std::wstring& out) {
        const bool negative = Pick(3) == 0;
        if (Pick(2) == 0) {
            const std::wstring n = Pick(8) == 0 ? L"0" : Digits(1 + Pick(22), true);
            out += (negative && n != L"0") ? L"-" + n : n;
            return;
        }
        std::wstring digits = Digits(1 + Pick(15), true);
        while (digits.size() > 1 && digits.back() == L'0') {
            digits.pop_back();
        }
        const int exponent = Pick(4) == 0 ? -300 + Pick(600) : -4 + Pick(20);  // of the first digit
        std::wstring text;
        if (exponent >= -4 && exponent < 16) {
            if (exponent < 0) {
                text = L"0." + std::wstring(static_cast<size_t>(-exponent - 1), L'0') + digits;
            } else if (static_cast<int>(digits.size()) <= exponent + 1) {
                text = digits + std::wstring(static_cast<size_t>(exponent + 1) - digits.size(), L'0') + L".0";
            } else {
                text = digits.substr(0, static_cast<size_t>(exponent + 1)) + L"." +
                       digits.substr(static_cast<size_t>(exponent + 1));
            }
        } else {
            text = digits.substr(0, 1);
            if (digits.size() > 1) {
                text += L"." + digits.substr(1);
            }
            const int e = exponent < 0 ? -exponent : exponent;
            text += std::wstring(L"e") + (exponent < 0 ? L"-" : L"+") + (e < 10 ? L"0" : L"") + std::to_wstring(e);
        }
        out += negative ? L"-" + text : text;
    }

    std::wstring Key() {
        std::wstring key;
        String(key, 1 + Pick(12), false);
        return key;
    }

    static std::wstring Hex4(unsigned v, bool upper) {
        const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
        std::wstring h;
        for (int shift = 12; shift >= 0; shift -= 4) {
            h += digits[(v >> shift) & 0xF];
        }
        return h;
    }

    // A quoted string of about `length` characters written in many ways. Keys (`value` false) keep to units
    // below U+D800 and start and end with a letter.
    void String(std::wstring& out, int length, bool value) {
        out += L'"';
        if (!value) {
            out += static_cast<wchar_t>(L'a' + Pick(26));
        }
        for (int i = 0; i < length; ++i) {
            const int kind = Pick(value ? 16 : 12);
            switch (kind) {
                case 0:
                    out += L"\\\"";
                    break;
                case 1:
                    out += L"\\\\";
                    break;
                case 2: {
                    static const wchar_t* const kShort[] = {L"\\n", L"\\t", L"\\r", L"\\b", L"\\f", L"\\/"};
                    out += kShort[Pick(6)];
                    break;
                }
                case 3: {  // a control unit or any unit below U+D800 as an escape, in either case
                    const unsigned v = Pick(2) ? static_cast<unsigned>(Pick(0x20)) : 0x80u + Pick(0xD800 - 0x80);
                    out += L"\\u" + Hex4(v == 0xA0 ? 0xA1 : v, Pick(2) == 0);
                    break;
                }
                case 4: {  // a raw non-ASCII unit below U+D800
                    wchar_t c = static_cast<wchar_t>(0x80 + Pick(0xD800 - 0x80));
                    out += c == 0xA0 ? wchar_t(0xE9) : c;
                    break;
                }
                case 12:  // raw units of the upper BMP (U+FEFF included) and supplementary characters
                    if (Pick(2)) {
                        out += static_cast<wchar_t>(0xE000 + Pick(0x1FFE));
                    } else {
                        const unsigned cp = 0x10000u + static_cast<unsigned>(Pick(0x100000));
                        out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
                        out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                    }
                    break;
                case 13:  // escaped pairs and lone surrogates
                    if (Pick(2)) {
                        out += L"\\u" + Hex4(0xD800u + Pick(0x400), true) + L"\\u" + Hex4(0xDC00u + Pick(0x400), false);
                    } else {
                        out += L"\\u" + Hex4(0xD800u + Pick(0x800), Pick(2) == 0);
                    }
                    break;
                default: {  // printable ASCII but the two that need escapes and DEL
                    wchar_t c = static_cast<wchar_t>(0x20 + Pick(0x5F));
                    if (c == L'"' || c == L'\\') {
                        c = L'x';
                    }
                    out += c;
                    break;
                }
            }
        }
        if (!value) {
            out += static_cast<wchar_t>(L'A' + Pick(26));
        }
        out += L'"';
    }

    std::mt19937 rng_;
};

// Every \u escape below U+0080 with lower-case digits, every one from U+0080 up as the unit itself.
std::wstring Normalise(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] != L'u' || i + 5 >= text.size()) {
            out += text.substr(i, 2);
            ++i;
            continue;
        }
        const unsigned v = std::stoul(text.substr(i + 2, 4), nullptr, 16);
        if (v >= 0x80) {
            out += static_cast<wchar_t>(v);
        } else {
            const wchar_t* digits = L"0123456789abcdef";
            out += L"\\u00";
            out += digits[v >> 4];
            out += digits[v & 0xF];
        }
        i += 5;
    }
    return out;
}

std::string ToUtf8(const std::wstring& text) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool SendAll(SOCKET s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveAll(SOCKET s, std::string& bytes, size_t count) {
    bytes.assign(count, '\0');
    size_t got = 0;
    while (got < count) {
        const int n = recv(s, bytes.data() + got, static_cast<int>(count - got), 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

std::string Frame(const std::string& payload) {
    const uint32_t n = static_cast<uint32_t>(payload.size());
    std::string frame = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                         static_cast<char>(n)};
    return frame + payload;
}

// Python's dump of `text`, or "!" and its exception.
bool AskPython(SOCKET s, const std::wstring& text, std::wstring& answer) {
    std::string header;
    std::string body;
    if (!SendAll(s, Frame(ToUtf8(text))) || !ReceiveAll(s, header, 4)) {
        return false;
    }
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    const size_t n = (size_t{h[0]} << 24) | (size_t{h[1]} << 16) | (size_t{h[2]} << 8) | h[3];
    if (!ReceiveAll(s, body, n)) {
        return false;
    }
    answer.assign(body.begin(), body.end());  // ASCII
    return true;
}

}  // namespace

TEST_F(JsonTest, SameTextAsPythonOnGeneratedDocuments) {
    testenv::PythonPeer peer;
    ASSERT_TRUE(peer.Start(kPeerScript)) << "python3 did not start";
    const int port = peer.ReadPort();
    ASSERT_GT(port, 0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    constexpr uint32_t kSeed = 20240517;
    Generator gen(kSeed);
    std::vector<std::wstring> documents;
    for (int i = 0; i < 400; ++i) {
        documents.push_back(gen.Document());
    }
    documents.push_back(gen.Deep(128));  // the deepest nesting the library accepts

    int compared = 0;
    for (size_t i = 0; i < documents.size(); ++i) {
        const std::wstring& text = documents[i];
        SCOPED_TRACE("seed " + std::to_string(kSeed) + ", document " + std::to_string(i) + ": " +
                     testing::PrintToString(text));
        std::wstring python;
        ASSERT_TRUE(AskPython(s, text, python)) << "lost the connection to python3";
        ASSERT_FALSE(python.empty());
        ASSERT_NE(python[0], L'!') << "python3 refused the document: " << testing::PrintToString(python);
        const int32_t doc = W_JSON_ParseString(text);
        ASSERT_NE(doc, 0) << testing::PrintToString(W_JSON_GetLastErrorText());
        const std::wstring ours = W_JSON_ToString(doc);
        W_JSON_FreeHandle(doc);
        EXPECT_EQ(Normalise(ours), Normalise(python)) << "ours: " << testing::PrintToString(ours);
        ++compared;
    }
    EXPECT_EQ(compared, 401);
    SendAll(s, Frame(std::string()));
    closesocket(s);
}
