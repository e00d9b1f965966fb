// Regular-expression dialect: mask compiler and backtracking matcher.
//
// The mask is compiled into a flat program of instructions. Alternation and group failure are static links in
// that program (an atom's next alternative, its enclosing group), so failing never needs a search. Backtrack
// points live in a vector of this call (never on the thread's stack); one point covers every pending repetition of
// one quantified atom, so the point stack is bounded by the number of quantifiers that were passed.
#include "tools/data/regex_dialect.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace {

enum class Op : uint8_t { Byte, Any, Class, Bol, Eol, WordBoundary, GroupRef, Never, GroupOpen, GroupClose };

struct Instr {
    Op op = Op::Byte;
    uint8_t byte = 0;
    char quant = 0;         // 0, '?', '+' or '*' (single-byte atoms only)
    int32_t arg = 0;        // class index, group number or referenced group
    int32_t altNext = -1;   // head of the next alternative, tried when this atom fails
    int32_t altEnd = -1;    // where to continue after this atom (or group) matched inside an alternation chain
    int32_t parent = -1;    // program index of the innermost enclosing GroupOpen
    int32_t lastGroup = 0;  // GroupOpen: the highest group number inside this group (itself included)
};

using ClassTable = std::array<bool, 256>;

struct Program {
    std::vector<Instr> code;
    std::vector<ClassTable> classes;
    int32_t groups = 0;
    bool caseFold = true;
    bool shortest = false;
};

struct Group {
    int32_t start = 0;  // 1-based; 0 = not taking part
    int32_t len = 0;
};

constexpr int32_t kGroupSlots = kPatMaxGroups + 1;

// Code page 437 letter pairs besides ASCII; bytes outside 65..165 never fold.
uint8_t FoldByte(uint8_t b) {
    if (b >= 'A' && b <= 'Z')
        return static_cast<uint8_t>(b + 32);
    if (b >= 'a' && b <= 'z')
        return static_cast<uint8_t>(b - 32);
    static const uint8_t kPairs[][2] = {{128, 135}, {129, 154}, {130, 144}, {132, 142},
                                        {134, 143}, {145, 146}, {148, 153}, {164, 165}};
    for (const auto& p : kPairs) {
        if (b == p[0])
            return p[1];
        if (b == p[1])
            return p[0];
    }
    return b;
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool IsWordByte(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A byte escape at s[i] (the byte after the backslash). Returns the number of bytes consumed after the backslash
// (1 or 3) and the byte, or 0 when s[i] starts no byte escape.
size_t ByteEscape(const std::string& s, size_t i, uint8_t& out) {
    if (i >= s.size())
        return 0;
    const uint8_t c = static_cast<uint8_t>(s[i]);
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
            if (i + 2 >= s.size())
                return 0;
            const int hi = HexValue(static_cast<uint8_t>(s[i + 1]));
            const int lo = HexValue(static_cast<uint8_t>(s[i + 2]));
            if (hi < 0 || lo < 0)
                return 0;
            out = static_cast<uint8_t>(hi * 16 + lo);
            return 3;
        }
        default:
            return 0;
    }
}

class Compiler {
  public:
    Compiler(const std::string& mask, Program& prog) : m_(mask), p_(prog) {}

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
            const uint8_t c = static_cast<uint8_t>(m_[i_]);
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

    // Reads "?", "+" or "*" after a single-byte atom.
    void ReadQuantifier(Instr& in) {
        if (i_ < m_.size() && (m_[i_] == '?' || m_[i_] == '+' || m_[i_] == '*')) {
            in.quant = m_[i_];
            ++i_;
        }
    }

    bool ParseAtom(int32_t parent, int32_t& head, int32_t& tail, bool& flagOnly) {
        Instr in;
        in.parent = parent;
        const uint8_t c = static_cast<uint8_t>(m_[i_]);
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
            const uint8_t e = static_cast<uint8_t>(m_[i_ + 1]);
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
                const uint8_t d2 = static_cast<uint8_t>(m_[i_ + 2]);
                i_ += 3;
                hasContent_ = true;
                if (IsDigit(d2)) {
                    in.op = Op::GroupRef;
                    in.arg = (e - '0') * 10 + (d2 - '0');
                } else {
                    in.op = Op::Never;
                }
                head = tail = Emit(in);
                return true;
            }
            uint8_t b = 0;
            const size_t used = ByteEscape(m_, i_ + 1, b);
            if (used == 0)
                return false;
            i_ += 1 + used;
            in.op = Op::Byte;
            in.byte = b;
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
            ++i_;  // every other byte, "|" and a quantifier without an atom included
            in.op = Op::Byte;
            in.byte = c;
            ReadQuantifier(in);
        }
        head = tail = Emit(in);
        return true;
    }

    // One class member: a byte or a byte escape. False when the mask ends or the escape is not a byte escape.
    bool ClassMember(uint8_t& out) {
        if (i_ >= m_.size())
            return false;
        if (m_[i_] != '\\') {
            out = static_cast<uint8_t>(m_[i_++]);
            return true;
        }
        const size_t used = ByteEscape(m_, i_ + 1, out);
        if (used == 0)
            return false;
        i_ += 1 + used;
        return true;
    }

    bool ParseClass() {
        ++i_;  // "["
        ClassTable table{};
        bool negate = false;
        if (i_ < m_.size() && m_[i_] == '^') {
            negate = true;
            ++i_;
        }
        auto add = [&](uint8_t b) {
            table[b] = true;
            if (p_.caseFold)
                table[FoldByte(b)] = true;
        };
        while (true) {
            if (i_ >= m_.size())
                return false;
            if (m_[i_] == ']') {
                ++i_;
                break;
            }
            uint8_t first = 0;
            if (!ClassMember(first))
                return false;
            if (i_ < m_.size() && m_[i_] == '-') {
                if (i_ + 1 >= m_.size())
                    return false;  // ends right after the "-" of a range
                if (m_[i_ + 1] == ']') {
                    add(first);
                    continue;  // the "-" is read as an ordinary member next
                }
                ++i_;
                uint8_t last = 0;
                if (!ClassMember(last))
                    return false;
                for (int b = first; b <= last; ++b)
                    add(static_cast<uint8_t>(b));
                continue;
            }
            add(first);
        }
        if (negate) {
            for (auto& v : table)
                v = !v;
        }
        table[0] = false;
        p_.classes.push_back(table);
        return true;
    }

    const std::string& m_;
    Program& p_;
    size_t i_ = 0;
    int32_t opened_ = 0;
    int32_t closed_ = 0;
    bool hasContent_ = false;
};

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
    Matcher(const Program& p, const std::string& text, int32_t callStart, int64_t stepLimit)
        : p_(p), t_(text), n_(static_cast<int32_t>(text.size())), callStart_(callStart), limit_(stepLimit) {}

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
    int Byte(int32_t pos) const { return pos >= 1 && pos <= n_ ? static_cast<uint8_t>(t_[pos - 1]) : -1; }

    bool SingleMatches(const Instr& in, int c) const {
        if (c < 0)
            return false;
        switch (in.op) {
            case Op::Byte:
                return c == in.byte || (p_.caseFold && FoldByte(static_cast<uint8_t>(c)) == in.byte);
            case Op::Any:
                return c != 0 && c != 13;
            case Op::Class:
                return p_.classes[in.arg][c];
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
            case Op::Byte:
            case Op::Any:
            case Op::Class: {
                if (in.quant == 0 || in.quant == '+') {
                    if (!SingleMatches(in, Byte(pos)))
                        return false;
                    ++pos;
                    if (in.quant == 0)
                        break;
                }
                const int32_t first = pos;
                if (in.quant == '?') {
                    if (SingleMatches(in, Byte(pos)))
                        ++pos;
                } else {
                    while (SingleMatches(in, Byte(pos))) {
                        ++pos;
                        ++steps_;
                    }
                }
                if (pos > first)
                    PushPoint(pc, first, pos - 1);
                break;
            }
            case Op::Bol:
                if (!(pos == callStart_ || Byte(pos - 1) == 10))
                    return false;
                break;
            case Op::Eol: {
                const int c = Byte(pos);
                if (!(c < 0 || c == 0 || (c == 13 && Byte(pos + 1) == 10)))
                    return false;
                break;
            }
            case Op::WordBoundary: {
                const bool before = pos != callStart_ && IsWordByte(Byte(pos - 1));
                const bool after = IsWordByte(Byte(pos));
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
                    const int a = Byte(gr.start + k);
                    const int b = Byte(pos + k);
                    if (b < 0 || (a != b && !(p_.caseFold && FoldByte(static_cast<uint8_t>(b)) == a)))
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
    const std::string& t_;
    const int32_t n_;
    const int32_t callStart_;
    const int64_t limit_;
    std::array<Group, kGroupSlots> groups_{};
    std::vector<BacktrackPoint> points_;
    std::vector<Group> snapshots_;  // group tables of the points, `stride_` entries each
    const size_t stride_ = static_cast<size_t>(p_.groups) + 1;
    int64_t steps_ = 0;
    bool exhausted_ = false;
};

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
    const int32_t n = static_cast<int32_t>(text.size());
    if (start < 1)
        start = 1;
    if (start > n + 1)
        start = n + 1;
    Matcher matcher(prog, text, start, std::min(stepBudget, kPatMaxSteps));
    bool found = false;
    for (int32_t s = start; s <= n; ++s) {
        int32_t len = 0;
        if (matcher.MatchAt(s, len, groups)) {
            found = len > 0;
            if (found) {
                position = s;
                length = len;
                groupCount = prog.groups;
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
        const uint8_t e = static_cast<uint8_t>(rep[i + 1]);
        if (IsDigit(e)) {
            if (i + 2 < rep.size() && IsDigit(static_cast<uint8_t>(rep[i + 2]))) {
                const int32_t g = (e - '0') * 10 + (rep[i + 2] - '0');
                if (g <= groupCount && groups[g].start > 0 && groups[g].len > 0)
                    out.append(text, static_cast<size_t>(groups[g].start - 1), static_cast<size_t>(groups[g].len));
            }
            i += 3;  // a digit and a non-digit are dropped together
            continue;
        }
        uint8_t b = 0;
        const size_t used = ByteEscape(rep, i + 1, b);
        if (used > 0) {
            out.push_back(static_cast<char>(b));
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
