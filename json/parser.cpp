// Recursive-descent JSON parser over a wide string with 1-based positions.
//
// The text is read in place; only string contents and number texts are copied out. The store lock is held for
// the whole parse, so a document appears in the store complete or not at all.
#include "json/parser.h"

#include <emmintrin.h>

#include "json/error.h"
#include "json/internal.h"
#include "json/store.h"
#include "json/text.h"

namespace {

// Arena of the parse that runs now (guarded by the store lock, which a parse holds throughout), 0 between parses.
int32_t gArena = 0;

// Opens an arena for a parse unless one is open already, and drops the parse's reference when it ends: the nodes
// made keep the arena alive, and an arena that no node borrows from goes (a failed parse).
class ArenaScope {
  public:
    // A scope made while another is open sees a nonzero gArena and does nothing, so only the
    // outermost one opens and releases. Make it after taking the store lock: locals are destroyed
    // in reverse order, so gArena is then reset while the lock is still held.
    ArenaScope() : opened_(gArena == 0) {
        if (opened_) {
            gArena = INT_JSON_ArenaOpen();
        }
    }
    ~ArenaScope() {
        if (opened_) {
            INT_JSON_ArenaRelease(gArena);
            gArena = 0;
        }
    }
    // A copy would carry `opened_` along and release the same arena twice.
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

  private:
    bool opened_;
};

// Copies a text of the input (its escapes resolved when `escaped`) into the parse's arena; returns where it lies
// there and its length in `kept`.
const wchar_t* Keep(const wchar_t* text, size_t length, bool escaped, size_t& kept) {
    // An empty text takes no arena room and yields a null pointer, so users of the result must go
    // by the length and not by the pointer.
    if (length == 0) {
        kept = 0;
        return nullptr;
    }
    wchar_t* room = INT_JSON_ArenaReserve(gArena, length);
    if (escaped) {
        kept = INT_JSON_UnescapeTo(std::wstring_view(text, length), room);
    } else {
        INT_JSON_CopyChars(room, text, length);
        kept = length;
    }
    // Only the characters really kept are committed, so what unescaping saved remains available to
    // later texts.
    INT_JSON_ArenaCommit(gArena, kept);
    return room;
}

// These four are the only blanks that JSON allows between tokens. A no-break space is not among
// them; CleanInput turns it into a space beforehand.
inline bool IsWs(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

inline bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Changes only A to Z, so no locale is involved and other letters never match a literal by
// folding.
inline wchar_t LowerAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
}

// Character at a 1-based position; the caller has checked the bound.
inline wchar_t At(const std::wstring& text, int32_t pos) {
    return text[static_cast<size_t>(pos - 1)];
}

inline int32_t Len(const std::wstring& text) {
    return static_cast<int32_t>(text.size());
}

// Stops at the first other character or at Len + 1. Callers must therefore compare `pos` with the
// length before they read a character.
void SkipWs(const std::wstring& text, int32_t& pos) {
    const int32_t n = Len(text);
    while (pos <= n && IsWs(At(text, pos))) {
        ++pos;
    }
}

void Fail(const char* op, const std::wstring& text) {
    INT_JSON_SetErrorW(op, text, kJsonErrParse);
}

std::wstring Quote(wchar_t c) {
    return std::wstring(1, c);
}

// Works in a fixed order: NULs go, no-break spaces become spaces, one leading byte order mark is
// cut, then spaces are trimmed at both ends. A mark followed by a no-break space, `1` and a space
// thus ends as `1`. The first two steps also reach into string literals. False means that nothing
// is left.
bool CleanInput(std::wstring& text) {
    bool hasNul = false;
    bool hasNbsp = false;
    for (wchar_t c : text) {
        hasNul |= c == 0;
        hasNbsp |= c == 0xA0;
    }
    if (hasNul) {
        // Compacts in place: `w` never gets ahead of `r`, so no character is overwritten before it
        // has been read.
        size_t w = 0;
        for (size_t r = 0; r < text.size(); ++r) {
            if (text[r] != 0) {
                text[w++] = text[r];
            }
        }
        text.resize(w);
    }
    if (hasNbsp) {
        for (wchar_t& c : text) {
            if (c == 0xA0) {
                c = L' ';
            }
        }
    }
    size_t b = 0;
    // Only the very first character can be a byte order mark, in either byte order; it is skipped
    // before trimming so that spaces behind it are trimmed too.
    if (!text.empty() && (text[0] == 0xFEFF || text[0] == 0xFFFE)) {
        b = 1;
    }
    // Trims spaces only; leading tabs and line breaks are left to SkipWs.
    while (b < text.size() && text[b] == L' ') {
        ++b;
    }
    size_t e = text.size();
    while (e > b && text[e - 1] == L' ') {
        --e;
    }
    // Cutting the front shifts the text, so positions in later error messages count from the start
    // of the cleaned text.
    if (b != 0 || e != text.size()) {
        text = text.substr(b, e - b);
    }
    return !text.empty();
}

// Finds the string literal at `pos`: its raw contents are text[start, start + length), `escaped` tells whether they
// hold a backslash, and `pos` moves past the closing quote. False (with a record) on failure.
bool ScanString(const std::wstring& text, int32_t& pos, size_t& start, size_t& length, bool& escaped) {
    const int32_t n = Len(text);
    if (pos < 1 || pos > n) {
        Fail("W_JSON_ParseStringRaw", L"Invalid starting parse position: " + INT_Pad(pos));
        return false;
    }
    if (At(text, pos) != L'"') {
        Fail("W_JSON_ParseStringRaw", L"Expected starting double quote '\"' at position " + INT_Pad(pos));
        return false;
    }
    const wchar_t* p = text.data();
    size_t i = static_cast<size_t>(pos);  // 0-based index of the character after the opening quote
    const size_t size = text.size();
    escaped = false;
    // Eight characters at a time up to the first quote or backslash; the loop below takes it from there.
    const __m128i quote = _mm_set1_epi16(L'"');
    const __m128i backslash = _mm_set1_epi16(L'\\');
    while (i + 8 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, quote), _mm_cmpeq_epi16(chunk, backslash)));
        if (hits != 0) {
            // The mask holds two bits for each character, hence the division by 2. A quote in lane
            // 3 sets bits 6 and 7; the lowest set bit is 6, which gives 3.
            i += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits))) / 2;
            break;
        }
        i += 8;
    }
    // Handles the last characters that do not fill a block, and everything from the first quote or
    // backslash on. After an escape the scan stays in this loop up to the closing quote.
    while (i < size) {
        const wchar_t c = p[i];
        if (c == L'\\') {
            escaped = true;
            // Steps over the escaped character too, so `\"` does not end the string. A backslash
            // at the very end moves `i` past the size and the literal is reported as unterminated.
            i += 2;
            continue;
        }
        if (c == L'"') {
            start = static_cast<size_t>(pos);
            length = i - start;
            // `i` is the 0-based index of the closing quote: one more makes it 1-based, another
            // steps past it. For `"ab"` at position 1, start is 1, i is 3, length is 2 and pos
            // becomes 5.
            pos = static_cast<int32_t>(i) + 2;
            return true;
        }
        ++i;
    }
    // `pos` has not moved, so the message points to the opening quote and the caller's position is
    // unchanged.
    Fail("W_JSON_ParseStringRaw", L"Unterminated string literal starting near position " + INT_Pad(pos));
    return false;
}

// Raw string between quotes; false (with a record) on failure.
bool ParseStringRaw(const std::wstring& text, int32_t& pos, std::wstring& out) {
    size_t start = 0;
    size_t length = 0;
    bool escaped = false;
    if (!ScanString(text, pos, start, length, escaped)) {
        return false;
    }
    // The escapes are copied as written; ParseKey and ParseText are the functions that resolve
    // them.
    out.assign(text, start, length);
    return true;
}

// The string's contents with escapes resolved.
std::wstring Unescaped(const std::wstring& text, size_t start, size_t length, bool escaped) {
    if (!escaped) {
        return text.substr(start, length);
    }
    return W_JSON_UnescapeString(text.substr(start, length));
}

// Needed ahead of its definition because values nest: ParseArray and ParseObjectPair call it, and
// it calls the container parsers in turn.
int32_t ParseValue(const std::wstring& text, int32_t& pos, int32_t parentId, int32_t depth);

int32_t ParseText(const std::wstring& text, int32_t& pos, int32_t parentId) {
    size_t start = 0;
    size_t length = 0;
    bool escaped = false;
    if (!ScanString(text, pos, start, length, escaped)) {
        // Both arguments are read before the new record replaces the old one, so the message grows
        // by a prefix while the original code survives.
        INT_JSON_SetErrorW("W_JSON_ParseText", L"Failed during raw string parsing: " + W_JSON_GetLastErrorText(),
                           W_JSON_GetLastError());
        return 0;
    }
    size_t kept = 0;
    const wchar_t* value = Keep(text.data() + start, length, escaped, kept);
    // The node takes the text from the parse's arena instead of holding a copy of its own, which
    // is why the arena handle is passed along.
    const int32_t id = INT_JSON_NodeCreateText(3, parentId, gArena, value, kept);
    if (id == 0) {
        // A reason already recorded by the node creation is more exact and is kept; the general
        // message only fills an empty error state.
        if (W_JSON_GetLastError() == 0) {
            INT_JSON_SetError("W_JSON_ParseText", "Node creation failed for string value.", kJsonErrAlloc);
        }
        return 0;
    }
    return id;
}

// Finds an object key (see ScanString); false with the key failure recorded.
bool ScanKey(const std::wstring& text, int32_t& pos, size_t& start, size_t& length, bool& escaped) {
    if (!ScanString(text, pos, start, length, escaped)) {
        INT_JSON_SetErrorW("W_JSON_ParseKey", L"Failed to parse object key: " + W_JSON_GetLastErrorText(),
                           W_JSON_GetLastError());
        return false;
    }
    return true;
}

// Gives the key as a string of its own. ParseObjectPair does not use it, since it goes through
// ScanKey and keeps the key in the arena. `key` is left alone on failure.
bool ParseKey(const std::wstring& text, int32_t& pos, std::wstring& key) {
    size_t start = 0;
    size_t length = 0;
    bool escaped = false;
    if (!ScanKey(text, pos, start, length, escaped)) {
        return false;
    }
    key = Unescaped(text, start, length, escaped);
    return true;
}

// Checks the JSON number grammar (optional minus, integer part, fraction, exponent) without
// computing a value. The node keeps the digits as written, so no precision is lost here. Scanning
// stops at the first character that cannot belong to the number, and the caller judges what
// follows.
int32_t ParseNumber(const std::wstring& text, int32_t& pos, int32_t parentId) {
    const int32_t n = Len(text);
    const int32_t s = pos;
    int32_t p = pos;
    bool ok = p <= n;
    if (ok && At(text, p) == L'-') {
        ++p;
    }
    if (ok && p > n) {
        ok = false;
    }
    if (ok) {
        const wchar_t c = At(text, p);
        if (c == L'0') {
            // A leading zero must stand alone: `0` and `0.5` go on, `01` fails.
            ++p;
            if (p <= n && IsDigit(At(text, p))) {
                ok = false;
            }
        } else if (c >= L'1' && c <= L'9') {
            while (p <= n && IsDigit(At(text, p))) {
                ++p;
            }
        } else {
            ok = false;
        }
    }
    if (ok && p <= n && At(text, p) == L'.') {
        ++p;
        // A point needs at least one digit after it, so `1.` fails while `1.0` passes.
        if (p > n || !IsDigit(At(text, p))) {
            ok = false;
        }
        while (ok && p <= n && IsDigit(At(text, p))) {
            ++p;
        }
    }
    if (ok && p <= n && (At(text, p) == L'e' || At(text, p) == L'E')) {
        ++p;
        if (p <= n && (At(text, p) == L'+' || At(text, p) == L'-')) {
            ++p;
        }
        // The exponent needs a digit after its optional sign: `1e+` fails, `1e+3` passes.
        if (p > n || !IsDigit(At(text, p))) {
            ok = false;
        }
        while (ok && p <= n && IsDigit(At(text, p))) {
            ++p;
        }
    }
    if (!ok) {
        // An error already on record is kept. Code that starts a new parse must therefore clear
        // the state first, as W_JSON_ParseString does.
        if (W_JSON_GetLastError() == 0) {
            Fail("W_JSON_ParseNumber", L"Invalid JSON number format near position " + INT_Pad(s));
        }
        return 0;
    }
    // The caller's position moves only after the whole number has been accepted.
    pos = p;
    size_t kept = 0;
    // `s` is 1-based and `p` lies one past the end. For `-12.5` at position 3, s is 3 and p is 8:
    // offset 2, length 5.
    const wchar_t* number = Keep(text.data() + (s - 1), static_cast<size_t>(p - s), false, kept);
    const int32_t id = INT_JSON_NodeCreateText(4, parentId, gArena, number, kept);
    if (id == 0 && W_JSON_GetLastError() == 0) {
        INT_JSON_SetError("W_JSON_ParseNumber", "Node creation failed for number.", kJsonErrAlloc);
    }
    return id;
}

// True when the `word.size()` characters at `pos` read `word` in lower case.
bool MatchLower(const std::wstring& text, int32_t pos, const wchar_t* word, int32_t wordLen) {
    // Counts the characters left including the one at `pos`: in `[true` (length 5) at position 2
    // there are 5 - 2 + 1 = 4, just enough for `true`.
    if (Len(text) - pos + 1 < wordLen) {
        return false;
    }
    for (int32_t k = 0; k < wordLen; ++k) {
        // Letter case is ignored here, but ParseValue picks its branch by a lower-case first
        // letter. Through it `tRUE` is read and `True` is refused, while ParseBoolean called
        // directly takes both.
        if (LowerAscii(At(text, pos + k)) != word[k]) {
            return false;
        }
    }
    // The character after the word is not looked at. In `[truex]` the word matches, and ParseArray
    // then refuses the `x` where it wants a comma or bracket.
    return true;
}

int32_t ParseBoolean(const std::wstring& text, int32_t& pos, int32_t parentId) {
    const wchar_t* value = nullptr;
    if (MatchLower(text, pos, L"true", 4)) {
        // The node gets the lower-case literal whatever the spelling in the input, so stored
        // booleans have one form only.
        value = L"true";
        pos += 4;
    } else if (MatchLower(text, pos, L"false", 5)) {
        value = L"false";
        pos += 5;
    } else {
        Fail("W_JSON_ParseBoolean", L"Expected 'true' or 'false' literal near position " + INT_Pad(pos));
        return 0;
    }
    // The node points at the static literal: no arena text is needed.
    const int32_t id = INT_JSON_NodeCreateText(5, parentId, 0, value, value[0] == L't' ? 4 : 5);
    if (id == 0 && W_JSON_GetLastError() == 0) {
        INT_JSON_SetError("W_JSON_ParseBoolean", "Node creation failed for boolean value.", kJsonErrAlloc);
    }
    return id;
}

int32_t ParseNull(const std::wstring& text, int32_t& pos, int32_t parentId) {
    if (!MatchLower(text, pos, L"null", 4)) {
        Fail("W_JSON_ParseNull", L"Expected 'null' literal near position " + INT_Pad(pos));
        return 0;
    }
    pos += 4;
    // A null node carries no text: its type alone, 6, is what tells it apart.
    const int32_t id = INT_JSON_NodeCreateText(6, parentId, 0, nullptr, 0);
    if (id == 0 && W_JSON_GetLastError() == 0) {
        INT_JSON_SetError("W_JSON_ParseNull", "Node creation failed for null value.", kJsonErrAlloc);
    }
    return id;
}

// Expects `pos` on the opening bracket and leaves it behind the closing one. The array is created
// with its parent's id, but joining the parent's children is the caller's step once the id is
// returned.
int32_t ParseArray(const std::wstring& text, int32_t& pos, int32_t parentId, int32_t depth) {
    const int32_t n = Len(text);
    const int32_t s = pos;
    if (pos > n || At(text, pos) != L'[') {
        Fail("W_JSON_ParseArray", L"Expected '[' to start array at position " + INT_Pad(pos));
        return 0;
    }
    ++pos;
    const int32_t array = INT_JSON_NodeCreateText(2, parentId, 0, nullptr, 0);
    if (array == 0) {
        return 0;
    }
    // False while a value is due, right after `[` or a comma; true while only a comma or `]` may
    // follow.
    bool valueRead = false;
    for (;;) {
        SkipWs(text, pos);
        if (pos > n) {
            Fail("W_JSON_ParseArray", L"Unterminated array literal starting near position " + INT_Pad(s));
            break;
        }
        const wchar_t c = At(text, pos);
        if (valueRead) {
            if (c == L',') {
                ++pos;
                valueRead = false;
                continue;
            }
            if (c == L']') {
                ++pos;
                return array;
            }
            Fail("W_JSON_ParseArray", L"Unexpected token '" + Quote(c) + L"' found inside array near position " +
                                          INT_Pad(pos) + L". Expected comma or ']'.");
            break;
        }
        if (c == L']') {
            // `valueRead` is false both at the start and after a comma, so the element list
            // decides: `[]` has no elements and closes, `[1,]` has one and fails.
            if (INT_JSON_Store().nodes[array].kids.empty()) {
                ++pos;
                return array;
            }
            Fail("W_JSON_ParseArray",
                 L"Unexpected ']' found after comma near position " + INT_Pad(pos) + L". Value expected.");
            break;
        }
        if (c == L',') {
            Fail("W_JSON_ParseArray",
                 L"Unexpected comma ',' found when value was expected near position " + INT_Pad(pos));
            break;
        }
        const int32_t element = ParseValue(text, pos, array, depth);
        // The failed value has recorded the reason already, so none is added here.
        if (element == 0) {
            break;
        }
        if (INT_JSON_NodeAddChild(array, element, std::wstring_view()) != 0) {
            // The element has not joined the array, so freeing the array below would not reach it;
            // it must be freed separately.
            INT_FreeNodeRecursive(element);
            break;
        }
        valueRead = true;
    }
    // Every `break` above ends here with the error recorded. Freeing the array takes the elements
    // read so far with it.
    INT_FreeNodeRecursive(array);
    return 0;
}

// Reads one `"key": value` and attaches it to `object`, leaving `pos` just behind the value. The
// caller must have checked that `pos` is within the text, since the first character is read
// without a test.
bool ParseObjectPair(const std::wstring& text, int32_t& pos, int32_t object, int32_t depth) {
    const int32_t n = Len(text);
    if (At(text, pos) != L'"') {
        Fail("INT_JSON_ParseObjectPair", L"Expected double quote '\"' for object key near position " + INT_Pad(pos));
        return false;
    }
    size_t keyStart = 0;
    size_t keyLength = 0;
    bool keyEscaped = false;
    if (!ScanKey(text, pos, keyStart, keyLength, keyEscaped)) {
        return false;
    }
    // The key goes into the arena now (escapes resolved); the member node borrows it once it exists.
    size_t keyKept = 0;
    const wchar_t* keyData = Keep(text.data() + keyStart, keyLength, keyEscaped, keyKept);
    const std::wstring_view key(keyData, keyKept);
    // A lambda, so that the key is copied into a string only when an error message needs it.
    const auto keyText = [&] { return std::wstring(key); };
    SkipWs(text, pos);
    if (pos > n) {
        Fail("INT_JSON_ParseObjectPair", L"Unexpected EOF after key \"" + keyText() + L"\" (expected ':').");
        return false;
    }
    if (At(text, pos) != L':') {
        Fail("INT_JSON_ParseObjectPair",
             L"Missing colon ':' after key \"" + keyText() + L"\" near position " + INT_Pad(pos));
        return false;
    }
    ++pos;
    SkipWs(text, pos);
    if (pos > n) {
        Fail("INT_JSON_ParseObjectPair",
             L"Unexpected EOF after colon for key \"" + keyText() + L"\" (expected value).");
        return false;
    }
    const int32_t value = ParseValue(text, pos, object, depth);
    if (value == 0) {
        return false;
    }
    // Attaching finds the key in the member already and copies it only into a key index, if the object has one.
    if (keyKept != 0) {
        INT_JSON_NodeBorrow(value, gArena, true, keyData, keyKept);
    }
    if (INT_JSON_NodeAddChild(object, value, key) != 0) {
        INT_FreeNodeRecursive(value);  // e.g. an empty key: the value never joined the object
        return false;
    }
    return true;
}

// Reads members until the closing brace, steered by two flags and a counter. For `{"a":1,}` the
// pair sets expectKey to false and members to 1, the comma sets expectKey back to true, and the
// brace then fails. On failure the object and the members joined so far are freed.
int32_t ParseObject(const std::wstring& text, int32_t& pos, int32_t parentId, int32_t depth) {
    const int32_t n = Len(text);
    const int32_t s = pos;
    SkipWs(text, pos);
    if (pos > n) {
        Fail("INT_JSON_HandleObjectStart", L"Unexpected EOF before object opening brace '{'.");
        return 0;
    }
    if (At(text, pos) != L'{') {
        Fail("INT_JSON_HandleObjectStart", L"Expected object opening brace '{' at position " + INT_Pad(s));
        return 0;
    }
    ++pos;
    const int32_t object = INT_JSON_NodeCreateText(1, parentId, 0, nullptr, 0);
    if (object == 0) {
        return 0;
    }
    bool expectKey = true;
    bool valueRead = false;
    int32_t members = 0;
    for (;;) {
        SkipWs(text, pos);
        if (pos > n) {
            Fail("W_JSON_ParseObject", L"Unterminated object literal starting near position " + INT_Pad(s));
            break;
        }
        const wchar_t c = At(text, pos);
        if (c == L'}') {
            // `expectKey` is also true right after the opening brace, so the member count is what
            // lets `{}` pass and stops a comma before the brace.
            if (expectKey && members > 0) {
                Fail("INT_JSON_HandleObjectEnd", L"Invalid syntax: Unexpected '}' found near position " + INT_Pad(pos) +
                                                     L" (likely after a comma).");
                break;
            }
            ++pos;
            return object;
        }
        if (c == L',') {
            // A comma is accepted only directly after a pair, which refuses both `{,` and
            // `{"a":1,,`.
            if (!valueRead) {
                Fail("INT_JSON_HandleObjectComma", L"Unexpected comma ',' found near position " + INT_Pad(pos));
                break;
            }
            ++pos;
            expectKey = true;
            valueRead = false;
            continue;
        }
        // A pair was read and no comma followed, as in `{"a":1 "b":2}`, where the second quote is
        // refused.
        if (!expectKey) {
            Fail("W_JSON_ParseObject",
                 L"Unexpected token '" + Quote(c) + L"' found inside object near position " + INT_Pad(pos));
            break;
        }
        if (!ParseObjectPair(text, pos, object, depth)) {
            break;
        }
        // Counts the pairs read, not the distinct keys; it serves only the test for a brace after
        // a comma.
        ++members;
        expectKey = false;
        valueRead = true;
    }
    INT_FreeNodeRecursive(object);
    return 0;
}

// Chooses the parser by the first character behind any blanks. It returns the id of the new node,
// not yet joined to its parent, or 0 with an error recorded.
int32_t ParseValue(const std::wstring& text, int32_t& pos, int32_t parentId, int32_t depth) {
    SkipWs(text, pos);
    if (pos > Len(text)) {
        Fail("W_JSON_ParseValue", L"Unexpected end of JSON text while expecting a value.");
        return 0;
    }
    const wchar_t c = At(text, pos);
    switch (c) {
        case L'{':
        case L'[':
            // Each nested container uses more of the call stack, so the limit is tested before
            // going down. A root container starts from depth 0, so at most kJsonMaxDepth
            // containers can be open at once.
            if (depth >= kJsonMaxDepth) {
                Fail("W_JSON_ParseValue", L"Maximum JSON nesting depth exceeded at position " + INT_Pad(pos));
                return 0;
            }
            // The only place where depth grows: ParseObject and ParseArray hand the depth they
            // received on to their values unchanged.
            return c == L'{' ? ParseObject(text, pos, parentId, depth + 1) : ParseArray(text, pos, parentId, depth + 1);
        case L'"':
            return ParseText(text, pos, parentId);
        case L't':
        case L'f':
            return ParseBoolean(text, pos, parentId);
        case L'n':
            return ParseNull(text, pos, parentId);
        default:
            if (c == L'-' || IsDigit(c)) {
                return ParseNumber(text, pos, parentId);
            }
            Fail("W_JSON_ParseValue", L"Unexpected character '" + Quote(c) +
                                          L"' found when expecting start of value at position " + INT_Pad(pos));
            return 0;
    }
}

// Refuses a text by its first character before any node is made. On success `pos` rests on that
// character.
bool CheckForValidStart(const std::wstring& text, int32_t& pos) {
    SkipWs(text, pos);
    if (pos > Len(text)) {
        Fail("W_JSON_CheckForValidStart", L"Unexpected EOF after skipping whitespace.");
        return false;
    }
    const wchar_t c = At(text, pos);
    // This list must match the cases in ParseValue; a start missing here would be refused before
    // ParseValue sees it.
    if (c == L'{' || c == L'[' || c == L'"' || c == L't' || c == L'f' || c == L'n' || c == L'-' || IsDigit(c)) {
        return true;
    }
    Fail("W_JSON_CheckForValidStart",
         L"Invalid JSON start character '" + Quote(c) + L"' found at position " + INT_Pad(pos));
    return false;
}

int32_t ParseRoot(const std::wstring& text) {
    int32_t pos = 1;
    if (!CheckForValidStart(text, pos)) {
        return 0;
    }
    // The root has no parent node and is created with parent id -1; nesting starts at 0.
    const int32_t root = ParseValue(text, pos, -1, 0);
    if (root == 0) {
        return 0;
    }
    // Only blanks may follow the root value. For `1 2` the first number is already a finished
    // node, so it is freed before the failure is returned.
    SkipWs(text, pos);
    if (pos <= Len(text)) {
        Fail("INT_ParseJsonRoot",
             L"Unexpected trailing characters found after JSON value starting near position " + INT_Pad(pos));
        INT_FreeNodeRecursive(root);
        return 0;
    }
    return root;
}

// True when cleaning would change the text (or leave nothing of it).
bool NeedsCleaning(const std::wstring& text) {
    // The tests here must cover whatever CleanInput changes: a case added there and not here would
    // reach the parser uncleaned. The empty text comes first because front() and back() need at
    // least one character.
    if (text.empty() || text.front() == L' ' || text.back() == L' ' || text.front() == 0xFEFF ||
        text.front() == 0xFFFE) {
        return true;
    }
    const wchar_t* p = text.data();
    const size_t size = text.size();
    size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i nbsp = _mm_set1_epi16(static_cast<short>(0xA0));
    for (; i + 8 <= size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, zero), _mm_cmpeq_epi16(chunk, nbsp))) != 0) {
            return true;
        }
    }
    // Checks the last characters, fewer than eight, that do not fill a block.
    for (; i < size; ++i) {
        if (p[i] == 0 || p[i] == 0xA0) {
            return true;
        }
    }
    return false;
}

// Parses a text that needs no cleaning.
int32_t ParseClean(const std::wstring& text) {
    // Taken before the arena scope and outside the `try`, so the lock is still held while the
    // arena is released and while an allocation failure is recorded. The parser reaches functions
    // that take the lock again, so the guard has to allow nesting on one thread.
    JsonStoreGuard lock;
    try {
        ArenaScope arena;
        const int32_t root = ParseRoot(text);
        if (root == 0) {
            return 0;
        }
        // The handle is made while the arena scope is still open; afterwards the nodes' own
        // references keep the texts alive.
        return INT_JSON_NewDocHandle(root);
    } catch (const std::bad_alloc&) {
        // Unwinding has already closed the arena scope by now, so the next parse starts with
        // gArena at 0.
        INT_JSON_SetError("W_JSON_ParseString", "Out of memory while parsing.", kJsonErrAlloc);
        return 0;
    }
}

// Cleans the caller's string in place, so pass only a text that may be changed.
int32_t ParseCleaned(std::wstring& text) {
    if (!CleanInput(text)) {
        Fail("W_JSON_ParseString", L"Input JSON text is empty after trimming and BOM removal.");
        return 0;
    }
    return ParseClean(text);
}

}  // namespace

int32_t W_JSON_ParseString(const std::wstring& text) {
    // An old error must go first: several parsers record their own only when none is set, so a
    // stale code would otherwise hide the real reason.
    INT_JSON_ClearError();
    // Most texts need no cleaning and are read where they are; only the others are copied to be cleaned.
    if (!NeedsCleaning(text)) {
        return ParseClean(text);
    }
    std::wstring copy;
    try {
        copy = text;
    } catch (const std::bad_alloc&) {
        INT_JSON_SetError("W_JSON_ParseString", "Out of memory while parsing.", kJsonErrAlloc);
        return 0;
    }
    return ParseCleaned(copy);
}

int32_t W_JSON_ParseString() {
    INT_JSON_ClearError();
    // Without an argument the input is the last HTTP reply. It is a local copy, so it goes
    // directly to the cleaning step.
    std::wstring input = INT_JSON_LastHttpReply();
    if (input.empty()) {
        INT_JSON_SetError("INT_GetEffectiveJsonInput", "Fallback function (HTP_GetWResult) returned an empty string.",
                          kJsonErrArgument);
        return 0;
    }
    // A reply that begins with a quote and `Error:` is a message and not data. It is stopped here
    // because, once closed by a second quote, it would parse as an ordinary JSON string.
    if (input.compare(0, 7, L"\"Error:") == 0) {
        INT_JSON_SetError("INT_GetEffectiveJsonInput",
                          "Fallback function (HTP_GetWResult) returned an error message string.", kJsonErrArgument);
        return 0;
    }
    return ParseCleaned(input);
}

// Takes no lock, as the test reads only the text and touches no node.
bool W_JSON_CheckForValidStart(const std::wstring& text, int32_t& position) {
    return CheckForValidStart(text, position);
}

// Parses one value from the middle of a text. Like the entry points below, it does not clear
// earlier errors, and the returned node still has to be attached or freed by the caller. `depth`
// counts toward the nesting limit, so pass the number of containers already open.
int32_t W_JSON_ParseValue(const std::wstring& text, int32_t& position, int32_t parentId, int32_t depth) {
    JsonStoreGuard lock;
    ArenaScope arena;
    return ParseValue(text, position, parentId, depth);
}

int32_t W_JSON_ParseObject(const std::wstring& text, int32_t& position, int32_t parentId, int32_t depth) {
    JsonStoreGuard lock;
    ArenaScope arena;
    return ParseObject(text, position, parentId, depth);
}

int32_t W_JSON_ParseArray(const std::wstring& text, int32_t& position, int32_t parentId, int32_t depth) {
    JsonStoreGuard lock;
    ArenaScope arena;
    return ParseArray(text, position, parentId, depth);
}

// The position must be on the opening quote, since blanks are not skipped here.
int32_t W_JSON_ParseText(const std::wstring& text, int32_t& position, int32_t parentId) {
    JsonStoreGuard lock;
    ArenaScope arena;
    return ParseText(text, position, parentId);
}

int32_t W_JSON_ParseNumber(const std::wstring& text, int32_t& position, int32_t parentId) {
    JsonStoreGuard lock;
    ArenaScope arena;
    return ParseNumber(text, position, parentId);
}

// Needs no arena scope, because the node points to a static literal.
int32_t W_JSON_ParseBoolean(const std::wstring& text, int32_t& position, int32_t parentId) {
    JsonStoreGuard lock;
    return ParseBoolean(text, position, parentId);
}

int32_t W_JSON_ParseNull(const std::wstring& text, int32_t& position, int32_t parentId) {
    JsonStoreGuard lock;
    return ParseNull(text, position, parentId);
}

// Failure and an empty literal both give an empty string; the position tells them apart, as it
// moves by 2 for `""` and stays put on failure.
std::wstring W_JSON_ParseStringRaw(const std::wstring& text, int32_t& position) {
    std::wstring out;
    ParseStringRaw(text, position, out);
    return out;
}

// Differs from W_JSON_ParseStringRaw in that the escapes are resolved: `"a\n"` yields two
// characters here and three there.
std::wstring W_JSON_ParseKey(const std::wstring& text, int32_t& position) {
    std::wstring key;
    ParseKey(text, position, key);
    return key;
}
