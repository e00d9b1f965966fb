// Regular-expression dialect: mask compiler and backtracking matcher.
//
// Masks and texts are matched as characters (Unicode code points), not bytes: both are decoded from UTF-8 here (a
// byte that starts no valid sequence stands for the character of its own value), and every position found is
// turned back into a byte position for the caller. The text is decoded lazily from the call's start on, so a
// caller that scans a long text match by match decodes each part about once.
//
// The mask is compiled into a flat program of instructions. Alternation and group failure are static links in
// that program (an atom's next alternative, its enclosing group), so failing never needs a search. Backtrack
// points live in a vector of this call (never on the thread's stack); one point covers every pending repetition of
// one quantified atom, so the point stack is bounded by the number of quantifiers that were passed.
#include "tools/data/regex_dialect.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

namespace {

enum class Op : uint8_t { Char, Any, Class, Bol, Eol, WordBoundary, GroupRef, Never, GroupOpen, GroupClose };

struct Instr {
    Op op = Op::Char;
    uint32_t ch = 0;        // Op::Char: the character
    char quant = 0;         // 0, '?', '+' or '*' (single-character atoms only)
    int32_t arg = 0;        // class index, group number or referenced group
    int32_t altNext = -1;   // head of the next alternative, tried when this atom fails
    int32_t altEnd = -1;    // where to continue after this atom (or group) matched inside an alternation chain
    int32_t parent = -1;    // program index of the innermost enclosing GroupOpen
    int32_t lastGroup = 0;  // GroupOpen: the highest group number inside this group (itself included)
};

// A bracket class: character ranges, negation, and whether letter case folded when the class was compiled.
struct CharClass {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    bool negate = false;
    bool fold = false;
};

struct Program {
    std::vector<Instr> code;
    std::vector<CharClass> classes;
    int32_t groups = 0;
    bool caseFold = true;
    bool shortest = false;
};

struct Group {
    int32_t start = 0;  // 1-based; 0 = not taking part
    int32_t len = 0;
};

constexpr int32_t kGroupSlots = kPatMaxGroups + 1;

// Upper- and lower-case forms of the Basic Multilingual Plane, from the system's own case mapping; built once,
// read-only afterwards (the function-local static is initialised under the compiler's guard).
struct CaseTables {
    std::vector<wchar_t> upper;
    std::vector<wchar_t> lower;
    CaseTables() : upper(0x10000), lower(0x10000) {
        for (uint32_t c = 0; c < 0x10000; ++c)
            upper[c] = lower[c] = static_cast<wchar_t>(c);
        // lone surrogates are left out: they are no characters of their own
        CharUpperBuffW(upper.data(), 0xD800);
        CharLowerBuffW(lower.data(), 0xD800);
        CharUpperBuffW(upper.data() + 0xE000, 0x2000);
        CharLowerBuffW(lower.data() + 0xE000, 0x2000);
    }
};

const CaseTables& Cases() {
    static const CaseTables tables;
    return tables;
}

uint32_t Lower(uint32_t c) {
    if (c < 128)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return c < 0x10000 ? static_cast<uint32_t>(Cases().lower[c]) : c;
}

uint32_t Upper(uint32_t c) {
    if (c < 128)
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    return c < 0x10000 ? static_cast<uint32_t>(Cases().upper[c]) : c;
}

bool SameFolded(uint32_t a, uint32_t b) {
    return a == b || Lower(a) == Lower(b);
}

// Decodes the UTF-8 sequence at s[i]: the character and its byte count. A byte that starts no valid sequence
// (a stray continuation byte, an overlong form, a surrogate, a cut sequence) is one character of its own value.
uint32_t DecodeAt(const std::string& s, size_t i, size_t& used) {
    const uint32_t b0 = static_cast<uint8_t>(s[i]);
    used = 1;
    if (b0 < 0xC2 || b0 > 0xF4)
        return b0;
    const size_t need = b0 < 0xE0 ? 1 : (b0 < 0xF0 ? 2 : 3);
    if (i + need >= s.size())
        return b0;
    uint32_t cp = b0 & (0x3F >> need);
    for (size_t k = 1; k <= need; ++k) {
        const uint32_t b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return b0;
        cp = (cp << 6) | (b & 0x3F);
    }
    const uint32_t least = need == 1 ? 0x80 : (need == 2 ? 0x800 : 0x10000);
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return b0;
    used = need + 1;
    return cp;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::vector<uint32_t> DecodeAll(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0, used = 0; i < s.size(); i += used)
        out.push_back(DecodeAt(s, i, used));
    return out;
}

int HexValue(uint32_t c) {
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool IsDigit(uint32_t c) {
    return c >= '0' && c <= '9';
}

// Word characters for \b: ASCII letters, digits and "_", and the letters and digits of other scripts.
bool IsWordChar(int64_t c) {
    if (c < 0)
        return false;
    if (c < 128)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    return c < 0x10000 && IsCharAlphaNumericW(static_cast<WCHAR>(c)) != FALSE;
}

uint32_t UnitAt(const std::string& s, size_t i) {
    return static_cast<uint8_t>(s[i]);
}

uint32_t UnitAt(const std::vector<uint32_t>& s, size_t i) {
    return s[i];
}

// The value of "xHH" at s[i] (the "x" included), or -1.
template <typename Units>
int HexPair(const Units& s, size_t i) {
    if (i + 2 >= s.size() || UnitAt(s, i) != 'x')
        return -1;
    const int hi = HexValue(UnitAt(s, i + 1));
    const int lo = HexValue(UnitAt(s, i + 2));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// A character escape at s[i] (the unit after the backslash). Returns the number of units consumed after the
// backslash and the character, or 0 when s[i] starts no character escape. "\xHH" is the character U+00HH, except
// that a run of "\xHH" escapes spelling one UTF-8 sequence ("\xC3\xA9") is that one character.
template <typename Units>
size_t CharEscape(const Units& s, size_t i, uint32_t& out) {
    if (i >= s.size())
        return 0;
    const uint32_t c = UnitAt(s, i);
    switch (c) {
        case '?':
        case '+':
        case '*':
        case '.':
        case '^':
        case '$':
        case '[':
        case ']':
        case '\\':
        case '(':
        case ')':
        case '-':
        case '|':
            out = c;
            return 1;
        case 'e':
            out = 27;
            return 1;
        case 'f':
            out = 12;
            return 1;
        case 'q':
            out = 34;
            return 1;
        case 'r':
            out = 13;
            return 1;
        case 't':
            out = 9;
            return 1;
        case 'n':
            out = 10;
            return 1;
        case 'v':
            out = 11;
            return 1;
        case 'x': {
            const int first = HexPair(s, i);
            if (first < 0)
                return 0;
            std::string bytes(1, static_cast<char>(first));
            for (size_t at = i + 3; bytes.size() < 4 && at < s.size() && UnitAt(s, at) == '\\'; at += 4) {
                const int next = HexPair(s, at + 1);
                if (next < 0x80 || next > 0xBF)
                    break;
                bytes.push_back(static_cast<char>(next));
            }
            size_t used = 0;
            const uint32_t cp = DecodeAt(bytes, 0, used);
            out = used > 1 ? cp : static_cast<uint32_t>(first);
            return 3 + 4 * (used - 1);
        }
        default:
            return 0;
    }
}

class Compiler {
  public:
    Compiler(const std::string& mask, Program& prog) : m_(DecodeAll(mask)), p_(prog) {}

    bool Run() {
        if (m_.empty())
            return false;
        // Pass 1: \c and \s anywhere set the call flags before matching; classes built before a \c still fold.
        if (!ParseSequence(-1) || i_ < m_.size())
            return false;
        return hasContent_ && opened_ == closed_;
    }

  private:
    // Parses atoms until ")" or the end; `parent` is the enclosing GroupOpen index.
    bool ParseSequence(int32_t parent) {
        std::vector<int32_t> chainHeads;  // heads of the atoms of the current alternation chain
        std::vector<int32_t> chainTails;
        bool pendingBar = false;  // the previous atom was followed by "|"
        while (i_ < m_.size()) {
            const uint32_t c = m_[i_];
            if (c == ')')
                break;
            int32_t head = -1, tail = -1;
            bool flagOnly = false;
            if (!ParseAtom(parent, head, tail, flagOnly))
                return false;
            if (flagOnly)
                continue;  // \c, \s and a trailing backslash take no place in a chain
            if (!chainHeads.empty() && pendingBar) {
                chainHeads.push_back(head);
                chainTails.push_back(tail);
            } else {
                CloseChain(chainHeads, chainTails);
                chainHeads.assign(1, head);
                chainTails.assign(1, tail);
            }
            pendingBar = false;
            // "|" joins this atom with the next one when an atom follows it.
            if (i_ < m_.size() && m_[i_] == '|' && i_ + 1 < m_.size() && m_[i_ + 1] != ')') {
                ++i_;
                pendingBar = true;
            }
        }
        CloseChain(chainHeads, chainTails);
        return true;
    }

    void CloseChain(const std::vector<int32_t>& heads, const std::vector<int32_t>& tails) {
        if (heads.size() < 2)
            return;
        const int32_t end = static_cast<int32_t>(p_.code.size());
        for (size_t k = 0; k + 1 < heads.size(); ++k) {
            p_.code[heads[k]].altNext = heads[k + 1];
            p_.code[tails[k]].altEnd = end;
        }
    }

    int32_t Emit(const Instr& in) {
        p_.code.push_back(in);
        return static_cast<int32_t>(p_.code.size()) - 1;
    }

    // Reads "?", "+" or "*" after a single-character atom.
    void ReadQuantifier(Instr& in) {
        if (i_ < m_.size() && (m_[i_] == '?' || m_[i_] == '+' || m_[i_] == '*')) {
            in.quant = static_cast<char>(m_[i_]);
            ++i_;
        }
    }

    bool ParseAtom(int32_t parent, int32_t& head, int32_t& tail, bool& flagOnly) {
        Instr in;
        in.parent = parent;
        const uint32_t c = m_[i_];
        if (c == '(') {
            if (++opened_ > kPatMaxGroups)
                return false;
            ++i_;
            Instr open;
            open.op = Op::GroupOpen;
            open.parent = parent;
            open.arg = opened_;
            const int32_t openAt = Emit(open);
            if (!ParseSequence(openAt))
                return false;
            if (i_ >= m_.size())
                return false;  // unbalanced
            ++i_;              // ")"
            ++closed_;
            Instr close;
            close.op = Op::GroupClose;
            close.parent = parent;
            close.arg = open.arg;
            p_.code[openAt].lastGroup = opened_;
            head = openAt;
            tail = Emit(close);
            p_.groups = opened_;
            // A quantifier on a group is refused: the whole call ends without a match.
            if (i_ < m_.size() && (m_[i_] == '?' || m_[i_] == '+' || m_[i_] == '*'))
                return false;
            return true;
        }
        if (c == '\\') {
            if (i_ + 1 >= m_.size()) {
                ++i_;  // a trailing backslash never matches
                in.op = Op::Never;
                head = tail = Emit(in);
                return true;
            }
            const uint32_t e = m_[i_ + 1];
            if (e == 'b') {
                i_ += 2;
                in.op = Op::WordBoundary;
                head = tail = Emit(in);
                return true;
            }
            if (e == 'c' || e == 's') {
                i_ += 2;
                if (e == 'c')
                    p_.caseFold = false;
                else
                    p_.shortest = true;
                flagOnly = true;
                return true;
            }
            if (IsDigit(e)) {
                if (i_ + 2 >= m_.size())
                    return false;
                const uint32_t d2 = m_[i_ + 2];
                i_ += 3;
                hasContent_ = true;
                if (IsDigit(d2)) {
                    in.op = Op::GroupRef;
                    in.arg = static_cast<int32_t>((e - '0') * 10 + (d2 - '0'));
                } else {
                    in.op = Op::Never;
                }
                head = tail = Emit(in);
                return true;
            }
            uint32_t ch = 0;
            const size_t used = CharEscape(m_, i_ + 1, ch);
            if (used == 0)
                return false;
            i_ += 1 + used;
            in.op = Op::Char;
            in.ch = ch;
            hasContent_ = true;
            ReadQuantifier(in);
            head = tail = Emit(in);
            return true;
        }
        hasContent_ = true;
        if (c == '[') {
            if (!ParseClass())
                return false;
            in.op = Op::Class;
            in.arg = static_cast<int32_t>(p_.classes.size()) - 1;
            ReadQuantifier(in);
        } else if (c == '.') {
            ++i_;
            in.op = Op::Any;
            ReadQuantifier(in);
        } else if (c == '^' || c == '$') {
            ++i_;
            in.op = c == '^' ? Op::Bol : Op::Eol;
        } else {
            ++i_;  // every other character, "|" and a quantifier without an atom included
            in.op = Op::Char;
            in.ch = c;
            ReadQuantifier(in);
        }
        head = tail = Emit(in);
        return true;
    }

    // One class member: a character or a character escape. False when the mask ends or the escape is not one.
    bool ClassMember(uint32_t& out) {
        if (i_ >= m_.size())
            return false;
        if (m_[i_] != '\\') {
            out = m_[i_++];
            return true;
        }
        const size_t used = CharEscape(m_, i_ + 1, out);
        if (used == 0)
            return false;
        i_ += 1 + used;
        return true;
    }

    // A range whose end is below its start adds nothing. Case folding is applied while matching, as the class was
    // compiled: before or after a \c.
    bool ParseClass() {
        ++i_;  // "["
        CharClass cls;
        cls.fold = p_.caseFold;
        if (i_ < m_.size() && m_[i_] == '^') {
            cls.negate = true;
            ++i_;
        }
        while (true) {
            if (i_ >= m_.size())
                return false;
            if (m_[i_] == ']') {
                ++i_;
                break;
            }
            uint32_t first = 0;
            if (!ClassMember(first))
                return false;
            if (i_ < m_.size() && m_[i_] == '-') {
                if (i_ + 1 >= m_.size())
                    return false;  // ends right after the "-" of a range
                if (m_[i_ + 1] == ']') {
                    cls.ranges.emplace_back(first, first);
                    continue;  // the "-" is read as an ordinary member next
                }
                ++i_;
                uint32_t last = 0;
                if (!ClassMember(last))
                    return false;
                if (first <= last)
                    cls.ranges.emplace_back(first, last);
                continue;
            }
            cls.ranges.emplace_back(first, first);
        }
        p_.classes.push_back(std::move(cls));
        return true;
    }

    const std::vector<uint32_t> m_;
    Program& p_;
    size_t i_ = 0;
    int32_t opened_ = 0;
    int32_t closed_ = 0;
    bool hasContent_ = false;
};

// The text from the call's start on, as characters: index 1 is the first character at or after the start byte.
// Characters are decoded only as far as matching looks.
class CharText {
  public:
    CharText(const std::string& bytes, size_t from) : b_(bytes) { offsets_.push_back(from); }

    // The character at index i (1-based), or -1 past the end.
    int64_t At(int32_t i) {
        if (static_cast<uint32_t>(i - 1) < decoded_)
            return chars_[i - 1];  // the common case: already decoded
        return DecodeUpTo(i);
    }

    // The 0-based byte offset of character i; one past the last character gives the end of the text.
    size_t ByteOffset(int32_t i) {
        At(i);
        return offsets_[std::min(static_cast<size_t>(i - 1), offsets_.size() - 1)];
    }

  private:
    int64_t DecodeUpTo(int32_t i) {
        while (static_cast<size_t>(i) > chars_.size() && offsets_.back() < b_.size()) {
            size_t used = 0;
            chars_.push_back(DecodeAt(b_, offsets_.back(), used));
            offsets_.push_back(offsets_.back() + used);
        }
        decoded_ = static_cast<uint32_t>(chars_.size());
        return i >= 1 && static_cast<size_t>(i) <= chars_.size() ? static_cast<int64_t>(chars_[i - 1]) : -1;
    }

    const std::string& b_;
    uint32_t decoded_ = 0;  // chars_.size(), kept apart for the hot path
    std::vector<uint32_t> chars_;
    std::vector<size_t> offsets_;  // offsets_[k]: byte offset of character k + 1; the last entry ends the decoded part
};

// The first character boundary at or after the 0-based byte offset `at`: an offset inside a valid UTF-8 sequence
// moves to the end of that sequence.
size_t BoundaryAtOrAfter(const std::string& s, size_t at) {
    if (at >= s.size() || (static_cast<uint8_t>(s[at]) & 0xC0) != 0x80)
        return at;
    for (size_t back = 1; back <= 3 && back <= at; ++back) {
        size_t used = 0;
        DecodeAt(s, at - back, used);
        if (used > back)
            return at - back + used;
    }
    return at;
}

// One point covers the pending repetitions of one quantified atom: resuming after the atom at text positions
// hi, hi - 1, ..., lo (newest first), with the group table as it was when the atom began.
struct BacktrackPoint {
    int32_t pc = 0;
    int32_t lo = 0;
    int32_t hi = 0;
    size_t snapshot = 0;  // index into the snapshot store
};

class Matcher {
  public:
    Matcher(const Program& p, CharText& text, int64_t stepLimit) : p_(p), t_(text), limit_(stepLimit) {}

    // Best match at one start position; false when none (or the step bound was reached).
    bool MatchAt(int32_t start, int32_t& bestLen, std::array<Group, kGroupSlots>& bestGroups) {
        points_.clear();
        snapshots_.clear();
        for (auto& g : groups_)
            g = Group{};
        groups_[0].start = start;
        int32_t pc = 0;
        int32_t pos = start;
        bool haveBest = false;
        bestLen = 0;
        const int32_t end = static_cast<int32_t>(p_.code.size());
        while (true) {
            if (++steps_ > limit_) {
                exhausted_ = true;
                return false;
            }
            bool ok;
            if (pc >= end) {
                const int32_t len = pos - start;
                if (len > 0) {
                    const bool better = !haveBest || (p_.shortest ? len < bestLen : len > bestLen);
                    if (!better)
                        return true;
                    haveBest = true;
                    bestLen = len;
                    bestGroups = groups_;
                    bestGroups[0].len = len;
                }
                ok = false;  // an empty candidate is a failure; a recorded one goes on looking for a better one
                if (!Backtrack(pc, pos))
                    return haveBest;
                continue;
            }
            ok = Step(pc, pos);
            if (ok)
                continue;
            if (!Fail(pc, pos) && !Backtrack(pc, pos))
                return haveBest;
        }
    }

    bool Exhausted() const { return exhausted_; }
    int64_t Steps() const { return steps_; }

  private:
    int64_t Char(int32_t pos) { return t_.At(pos); }

    static bool InClass(const CharClass& cls, int64_t c) {
        if (c <= 0)
            return false;  // the NUL character is never a member
        const uint32_t ch = static_cast<uint32_t>(c);
        auto has = [&](uint32_t x) {
            return std::any_of(cls.ranges.begin(), cls.ranges.end(),
                               [x](const auto& r) { return x >= r.first && x <= r.second; });
        };
        const bool member = has(ch) || (cls.fold && (has(Lower(ch)) || has(Upper(ch))));
        return member != cls.negate;
    }

    bool SingleMatches(const Instr& in, int64_t c) const {
        if (c < 0)
            return false;
        switch (in.op) {
            case Op::Char:
                return c == in.ch || (p_.caseFold && SameFolded(static_cast<uint32_t>(c), in.ch));
            case Op::Any:
                return c != 0 && c != 13;
            case Op::Class:
                return InClass(p_.classes[in.arg], c);
            default:
                return false;
        }
    }

    int32_t NextAfter(int32_t pc) const { return p_.code[pc].altEnd >= 0 ? p_.code[pc].altEnd : pc + 1; }

    void PushPoint(int32_t pc, int32_t lo, int32_t hi) {
        const size_t at = snapshots_.size();
        snapshots_.insert(snapshots_.end(), groups_.begin(), groups_.begin() + stride_);
        points_.push_back({pc, lo, hi, at});
    }

    // Executes the instruction at pc; on success pc and pos move on, on failure they stay.
    bool Step(int32_t& pc, int32_t& pos) {
        const Instr& in = p_.code[pc];
        switch (in.op) {
            case Op::Char:
            case Op::Any:
            case Op::Class: {
                if (in.quant == 0 || in.quant == '+') {
                    if (!SingleMatches(in, Char(pos)))
                        return false;
                    ++pos;
                    if (in.quant == 0)
                        break;
                }
                const int32_t first = pos;
                if (in.quant == '?') {
                    if (SingleMatches(in, Char(pos)))
                        ++pos;
                } else {
                    while (SingleMatches(in, Char(pos))) {
                        ++pos;
                        ++steps_;
                    }
                }
                if (pos > first)
                    PushPoint(pc, first, pos - 1);
                break;
            }
            case Op::Bol:
                if (!(pos == 1 || Char(pos - 1) == 10))
                    return false;
                break;
            case Op::Eol: {
                const int64_t c = Char(pos);
                if (!(c < 0 || c == 0 || (c == 13 && Char(pos + 1) == 10)))
                    return false;
                break;
            }
            case Op::WordBoundary: {
                const bool before = pos != 1 && IsWordChar(Char(pos - 1));
                const bool after = IsWordChar(Char(pos));
                if (before == after)
                    return false;
                break;
            }
            case Op::GroupRef: {
                const int32_t g = in.arg;
                if (g < 1 || g > p_.groups || groups_[g].start <= 0 || groups_[g].len <= 0)
                    return false;
                const Group& gr = groups_[g];
                for (int32_t k = 0; k < gr.len; ++k) {
                    const int64_t a = Char(gr.start + k);
                    const int64_t b = Char(pos + k);
                    if (b < 0 ||
                        (a != b && !(p_.caseFold && SameFolded(static_cast<uint32_t>(a), static_cast<uint32_t>(b)))))
                        return false;
                }
                pos += gr.len;
                break;
            }
            case Op::Never:
                return false;
            case Op::GroupOpen:
                groups_[in.arg].start = pos;
                groups_[in.arg].len = 0;
                ++pc;
                return true;
            case Op::GroupClose:
                groups_[in.arg].len = pos - groups_[in.arg].start;
                break;
        }
        pc = NextAfter(pc);
        return true;
    }

    // An atom at pc failed: its next alternative, else the failure of its enclosing group (text back to where the
    // group began, the group and those inside it not taking part). False when nothing is left to try.
    bool Fail(int32_t& pc, int32_t& pos) {
        int32_t at = pc;
        while (true) {
            const Instr& in = p_.code[at];
            if (in.altNext >= 0) {
                pc = in.altNext;
                return true;
            }
            if (in.parent < 0)
                return false;
            const Instr& open = p_.code[in.parent];
            pos = groups_[open.arg].start;
            for (int32_t g = open.arg; g <= open.lastGroup; ++g)
                groups_[g] = Group{};
            at = in.parent;
        }
    }

    bool Backtrack(int32_t& pc, int32_t& pos) {
        if (points_.empty())
            return false;
        BacktrackPoint& bp = points_.back();
        pos = bp.hi;
        pc = NextAfter(bp.pc);
        std::copy_n(snapshots_.begin() + static_cast<std::ptrdiff_t>(bp.snapshot), stride_, groups_.begin());
        if (--bp.hi < bp.lo) {
            snapshots_.resize(bp.snapshot);
            points_.pop_back();
        }
        return true;
    }

    const Program& p_;
    CharText& t_;
    const int64_t limit_;
    std::array<Group, kGroupSlots> groups_{};
    std::vector<BacktrackPoint> points_;
    std::vector<Group> snapshots_;  // group tables of the points, `stride_` entries each
    const size_t stride_ = static_cast<size_t>(p_.groups) + 1;
    int64_t steps_ = 0;
    bool exhausted_ = false;
};

// Turns the character positions of the match's groups into 1-based byte positions and byte lengths.
void ToBytePositions(CharText& chars, std::array<Group, kGroupSlots>& groups, int32_t groupCount) {
    for (int32_t g = 0; g <= groupCount; ++g) {
        Group& gr = groups[g];
        if (gr.start <= 0)
            continue;
        const size_t first = chars.ByteOffset(gr.start);
        const size_t end = chars.ByteOffset(gr.start + gr.len);
        gr.start = static_cast<int32_t>(first) + 1;
        gr.len = static_cast<int32_t>(end - first);
    }
}

// Shared search of both operations: true with the match and its groups, false for no match or an invalid mask.
bool Scan(const std::string& mask,
          const std::string& text,
          int32_t start,
          int32_t& position,
          int32_t& length,
          std::array<Group, kGroupSlots>& groups,
          int32_t& groupCount,
          int64_t& stepBudget) {
    position = 0;
    length = 0;
    groupCount = 0;
    Program prog;
    Compiler compiler(mask, prog);
    if (!compiler.Run())
        return false;
    const size_t from = start < 1 ? 0 : std::min(static_cast<size_t>(start) - 1, text.size());
    CharText chars(text, BoundaryAtOrAfter(text, from));
    Matcher matcher(prog, chars, std::min(stepBudget, kPatMaxSteps));
    bool found = false;
    for (int32_t s = 1; chars.At(s) >= 0; ++s) {
        int32_t len = 0;
        if (matcher.MatchAt(s, len, groups)) {
            found = len > 0;
            if (found) {
                groupCount = prog.groups;
                ToBytePositions(chars, groups, groupCount);
                position = groups[0].start;
                length = groups[0].len;
            }
            break;
        }
        if (matcher.Exhausted())
            break;
    }
    stepBudget = matcher.Steps() >= stepBudget ? 0 : stepBudget - matcher.Steps();
    return found;
}

// Expands escapes and \NN tags of a replacement against the match's groups.
std::string ExpandReplacement(const std::string& rep,
                              const std::string& text,
                              const std::array<Group, kGroupSlots>& groups,
                              int32_t groupCount) {
    std::string out;
    size_t i = 0;
    while (i < rep.size()) {
        if (rep[i] != '\\') {
            out.push_back(rep[i++]);
            continue;
        }
        if (i + 1 >= rep.size())
            break;  // a lone backslash at the end
        const uint32_t e = static_cast<uint8_t>(rep[i + 1]);
        if (IsDigit(e)) {
            if (i + 2 < rep.size() && IsDigit(static_cast<uint8_t>(rep[i + 2]))) {
                const int32_t g = static_cast<int32_t>((e - '0') * 10) + (rep[i + 2] - '0');
                if (g <= groupCount && groups[g].start > 0 && groups[g].len > 0)
                    out.append(text, static_cast<size_t>(groups[g].start - 1), static_cast<size_t>(groups[g].len));
            }
            i += 3;  // a digit and a non-digit are dropped together
            continue;
        }
        uint32_t ch = 0;
        const size_t used = CharEscape(rep, i + 1, ch);
        if (used > 0) {
            AppendUtf8(out, ch);
            i += 1 + used;
            continue;
        }
        if (e == 'x') {
            // malformed hexadecimal escape: drop it with up to two bytes after its letter
            i += 2;
            for (int k = 0; k < 2 && i < rep.size(); ++k)
                ++i;
            continue;
        }
        i += 2;  // an unlisted escape inserts nothing
    }
    return out;
}

}  // namespace

void PATSCAN_WithBudget(const std::string& mask,
                        const std::string& text,
                        int32_t start,
                        int32_t& position,
                        int32_t& length,
                        int64_t& stepBudget) {
    position = 0;
    length = 0;
    if (stepBudget <= 0)
        return;
    try {
        std::array<Group, kGroupSlots> groups{};
        int32_t count = 0;
        Scan(mask, text, start, position, length, groups, count, stepBudget);
    } catch (const std::bad_alloc&) {
        position = 0;
        length = 0;
    }
}

void PATSCAN(const std::string& mask, const std::string& text, int32_t start, int32_t& position, int32_t& length) {
    int64_t budget = kPatMaxSteps;
    PATSCAN_WithBudget(mask, text, start, position, length, budget);
}

int32_t PATSWAP(const std::string& mask,
                const std::string& text,
                const std::string& replacement,
                int32_t start,
                std::string& newText,
                int32_t& nextPosition) {
    nextPosition = 0;
    try {
        newText = text;
        std::array<Group, kGroupSlots> groups{};
        int32_t count = 0, pos = 0, len = 0;
        int64_t budget = kPatMaxSteps;
        if (!Scan(mask, text, start, pos, len, groups, count, budget))
            return 0;
        const std::string expansion = ExpandReplacement(replacement, text, groups, count);
        std::string result;
        result.reserve(text.size() - static_cast<size_t>(len) + expansion.size());
        result.append(text, 0, static_cast<size_t>(pos - 1));
        result += expansion;
        result.append(text, static_cast<size_t>(pos - 1 + len), std::string::npos);
        newText.swap(result);
        nextPosition = pos + static_cast<int32_t>(expansion.size());
        return 0;
    } catch (const std::bad_alloc&) {
        nextPosition = 0;
        return kPatOutOfMemory;
    }
}
