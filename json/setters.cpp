// Setters by path: every level of the path is forced to the kind the next segment needs, missing levels are
// created, and the final node receives the value.
#include "json/setters.h"

#include <charconv>
#include <cmath>

#include "core/plain_text.h"
#include "core/tree_maps.h"
#include "json/editing.h"
#include "json/error.h"
#include "json/internal.h"
#include "json/node.h"
#include "json/obj_tree.h"
#include "json/parser.h"
#include "json/store.h"
#include "json/text.h"

namespace {

// Used on failure paths, where returning 0 would mean success: the recorded error code is passed
// on, and the fallback stands in when nothing was recorded.
int32_t CodeOr(int32_t fallback) {
    const int32_t code = W_JSON_GetLastError();
    return code != 0 ? code : fallback;
}

// Fixed-point text of a number that is not whole: at most 16 decimals, rounded at the sixteenth, trailing zeros
// dropped, a 0 before the point ("0.3" for 0.1 + 0.2, sixteen 3s for 1/3). Starts from the shortest decimal
// form that reads back as the same double, so that no digits beyond the double's precision appear.
std::wstring FormatFraction(double number) {
    // Large enough for every double: in fixed form the largest has 309 digits and the smallest 324
    // decimals. std::to_chars ignores the locale, so the separator searched for below is a point.
    char buf[1200];
    const auto res = std::to_chars(buf, buf + sizeof(buf), number, std::chars_format::fixed);
    if (res.ec != std::errc()) {
        return L"";
    }
    std::string s(buf, res.ptr);
    bool negative = false;
    // The sign is taken off so that the rounding below works on digits alone; it is put back at
    // the end.
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.erase(0, 1);
    }
    const size_t dot = s.find('.');
    if (dot == std::string::npos) {
        return std::wstring(s.begin(), s.end());  // nan, inf: refused by the caller's number check
    }
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    // The seventeenth decimal alone decides the rounding. 0.12345678901234568 has an 8 there, so
    // the sixteen kept digits ending in 6 end in 7 instead; 0.30000000000000004 has a 4, so the
    // rest is cut off and the zeros are trimmed to leave 0.3.
    if (frac.size() > 16) {
        const bool up = frac[16] >= '5';
        frac.resize(16);
        if (up) {
            // Adds one to the last kept digit. A 9 becomes 0 and hands the carry to its left
            // neighbour; the first digit below 9 absorbs it and ends the loop.
            int i = 15;
            for (; i >= 0; --i) {
                if (frac[static_cast<size_t>(i)] == '9') {
                    frac[static_cast<size_t>(i)] = '0';
                } else {
                    ++frac[static_cast<size_t>(i)];
                    break;
                }
            }
            // i drops below 0 only when all sixteen decimals were 9, so the carry moves into the
            // integer digits by the same rule.
            if (i < 0) {
                int j = static_cast<int>(intPart.size()) - 1;
                for (; j >= 0; --j) {
                    if (intPart[static_cast<size_t>(j)] == '9') {
                        intPart[static_cast<size_t>(j)] = '0';
                    } else {
                        ++intPart[static_cast<size_t>(j)];
                        break;
                    }
                }
                // The integer part was all nines as well and is now all zeros, so it needs one
                // more digit in front: 99 has become 00 and turns into 100.
                if (j < 0) {
                    intPart.insert(0, "1");
                }
            }
        }
    }
    while (!frac.empty() && frac.back() == '0') {
        frac.pop_back();
    }
    if (intPart.empty()) {
        intPart = "0";
    }
    std::string out = intPart;
    // With every decimal trimmed away the point is left out too, since JSON does not allow a
    // number to end in a point.
    if (!frac.empty()) {
        out += '.';
        out += frac;
    }
    // A tiny negative such as -1e-17 rounds to plain 0 and must not come out as -0.
    if (negative && out != "0") {
        out.insert(0, "-");
    }
    return std::wstring(out.begin(), out.end());
}

}  // namespace

// Returns 1 when the handle and path can be used, 0 with the error recorded otherwise. The range
// test has to come before docs[doc] is read. The function takes the store guard although
// W_JSON_EnsurePath already holds it, so the guard must stay re-entrant; the other helpers here
// rely on that too.
int32_t W_JSON_ValidateInput(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (doc < 1 || doc > s.docCount) {
        INT_JSON_SetErrorW(
            "W_JSON_ValidateInput",
            L"Document handle " + INT_Pad(doc) + L" is out of the valid range [1.." + INT_Pad(s.docCount) + L"]}",
            kJsonErrArgument);
        return 0;
    }
    if (s.docs[doc].inUse == 0) {
        INT_JSON_SetErrorW("W_JSON_ValidateInput", L"Document handle " + INT_Pad(doc) + L" is not currently in use.",
                           kJsonErrArgument);
        return 0;
    }
    // Trimming serves this test only; the path itself is passed on by the callers with its blanks.
    if (plain::Trim(path).empty()) {
        INT_JSON_SetError("W_JSON_ValidateInput", "Path input cannot be empty or contain only whitespace.",
                          kJsonErrEmptyPath);
        return 0;
    }
    return 1;
}

int32_t W_JSON_GetStartingNode(int32_t doc) {
    JsonStoreGuard lock;
    return INT_JSON_GetRootNode(doc);
}

// Types are 1 object, 2 array, 3 string, 4 number, 5 boolean and 6 null. Returns 1 on success, 0
// on failure. A node that already has the type is left untouched with its contents; any other node
// loses its children and its value. After a change to 4 or 5 the value is empty, so the caller
// must then store a valid text.
int32_t W_JSON_ConvertNodeToType(int32_t nodeId, int32_t type, [[maybe_unused]] const std::wstring& pathText) {
    JsonStoreGuard lock;
    JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, nodeId)) {
        INT_JSON_SetErrorW("W_JSON_ConvertNodeToType", L"Invalid node ID: " + INT_Plain(nodeId), kJsonErrInvalidNode);
        return 0;
    }
    // Only real node types: a node of another type could never be written out again.
    if (type < 1 || type > 6) {
        INT_JSON_SetErrorW("W_JSON_ConvertNodeToType", L"Invalid target type: " + INT_Plain(type), kJsonErrType);
        return 0;
    }
    if (s.nodes[nodeId].type == type) {
        return 1;
    }
    // Children go first; their ids are collected before any is freed, since freeing changes the containers.
    std::vector<int32_t> children;
    {
        const JsonNode& n = s.nodes[nodeId];
        if (n.type == 1) {
            INT_JSON_ObjMembers(nodeId, nullptr, children);
        } else if (n.type == 2) {
            children = n.kids;
        }
    }
    for (int32_t child : children) {
        if (child > 0) {
            INT_FreeNodeRecursive(child);
        }
    }
    // The node starts over with no members or elements, held inline.
    JsonNode& n = s.nodes[nodeId];
    // The key index may go only now, because the member list above was read from the object while
    // it was still intact. Zero in keyIndex means the node has no such index.
    if (n.keyIndex != 0) {
        n.keyIndex = WsLnTreFree(n.keyIndex);
    }
    n.kids.clear();
    n.type = type;
    n.value.Clear();
    return 1;
}

// Returns the id of the element at the zero-based index, or 0 on failure. An array of 2 elements
// asked for index 4 receives three null nodes, at 2, 3 and 4, and the last one is returned.
int32_t W_JSON_EnsureArrayIndex(int32_t arrayId, int32_t index) {
    JsonStoreGuard lock;
    JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, arrayId)) {
        INT_JSON_SetErrorW("W_JSON_EnsureArrayIndex", L"Invalid parent node ID: " + INT_Plain(arrayId),
                           kJsonErrInvalidNode);
        return 0;
    }
    if (s.nodes[arrayId].type != 2) {
        INT_JSON_SetError("W_JSON_EnsureArrayIndex", "Parent node is not an array.", kJsonErrType);
        return 0;
    }
    if (index < 0) {
        INT_JSON_SetErrorW("W_JSON_EnsureArrayIndex", L"Negative index: " + INT_Plain(index), kJsonErrIndex);
        return 0;
    }
    // Filling up with nulls is bounded: an index past the end may not grow the array beyond the largest array the
    // library handles, so that one path such as a[2000000000] cannot exhaust memory.
    if (static_cast<size_t>(index) >= s.nodes[arrayId].kids.size() && index >= kJsonMaxArrayNodes) {
        INT_JSON_SetErrorW("W_JSON_EnsureArrayIndex",
                           L"Index " + INT_Plain(index) + L" would grow the array beyond Max_Nodes=" +
                               INT_Plain(kJsonMaxArrayNodes) + L" elements.",
                           kJsonErrArrayTooLarge);
        return 0;
    }
    // The size is read afresh in each round because W_JSON's add call is what makes the array
    // grow. If a round fails, the nulls added before it stay in the array.
    while (s.nodes[arrayId].kids.size() <= static_cast<size_t>(index)) {
        const int32_t filler = INT_JSON_NodeCreate(6, arrayId, std::wstring(), std::wstring());
        if (filler == 0) {
            return 0;
        }
        // A filler that could not be attached has no parent to release it, so it is freed here.
        if (INT_JSON_NodeAddChild(arrayId, filler, std::wstring()) != 0) {
            INT_FreeNodeRecursive(filler);
            return 0;
        }
    }
    const int32_t element = s.nodes[arrayId].kids[static_cast<size_t>(index)];
    if (!INT_JSON_IsLive(s, element)) {
        INT_JSON_SetErrorW("W_JSON_EnsureArrayIndex", L"Invalid node at index " + INT_Plain(index),
                           kJsonErrInvalidNode);
        return 0;
    }
    return element;
}

// Returns the id of the member with this key, adding a null member if there is none, or 0 on
// failure. An existing member keeps its type and value.
int32_t W_JSON_EnsureObjectKey(int32_t objectId, const std::wstring& key) {
    JsonStoreGuard lock;
    if (!INT_JSON_ObjCheck(objectId)) {
        return 0;
    }
    const int32_t found = INT_JSON_ObjFind(objectId, key);
    if (found != 0) {
        return found;
    }
    // A lookup result of 0 can mean an absent key or a real failure, and only the error code tells
    // them apart. Creating a member after a real failure could duplicate a key.
    const int32_t code = W_JSON_GetLastError();
    if (code != kJsonErrNotFound && code != 0) {
        return 0;
    }
    // Absence is expected here, so its code is removed before the creation steps, which may record
    // errors of their own.
    INT_JSON_ClearError();
    const int32_t member = INT_JSON_NodeCreate(6, objectId, key, std::wstring());
    if (member == 0) {
        return 0;
    }
    if (INT_JSON_NodeAddChild(objectId, member, key) != 0) {
        INT_FreeNodeRecursive(member);
        return 0;
    }
    return member;
}

// For the segments name a, index 2, name b, the start node becomes an object, a becomes an array
// of at least three elements, a[2] becomes an object, and the id of b is returned. A level of
// another kind loses its contents on the way. The last node is not converted, and levels already
// changed stay changed if a later one fails.
int32_t W_JSON_TraverseAndEnsurePath(int32_t startNode,
                                     const std::vector<int32_t>& kinds,
                                     const std::vector<std::wstring>& names,
                                     const std::vector<int32_t>& indexes,
                                     int32_t count) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    int32_t current = startNode;
    // The count is limited by kinds only, so names and indexes must each have an entry for every
    // segment, including the ones whose kind does not use it.
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(kinds.size()));
    for (int32_t i = 0; i < n; ++i) {
        if (!INT_JSON_IsLive(s, current)) {
            INT_JSON_SetErrorW("W_JSON_TraverseAndEnsurePath",
                               L"Traversal failed at invalid intermediate node ID: " + INT_Plain(current),
                               kJsonErrInvalidNode);
            return 0;
        }
        int32_t next = 0;
        if (kinds[static_cast<size_t>(i)] == 1) {
            if (!W_JSON_ConvertNodeToType(current, 2, std::wstring())) {
                return 0;
            }
            next = W_JSON_EnsureArrayIndex(current, indexes[static_cast<size_t>(i)]);
        } else {
            if (!W_JSON_ConvertNodeToType(current, 1, std::wstring())) {
                return 0;
            }
            next = W_JSON_EnsureObjectKey(current, names[static_cast<size_t>(i)]);
        }
        if (next < 1) {
            return 0;
        }
        current = next;
    }
    return current;
}

// Returns the id of the node at the path, created as null if missing, or 0 on failure. The setters
// below use it to get their target. A path without segments stands for the root.
int32_t W_JSON_EnsurePath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    if (!W_JSON_ValidateInput(doc, path)) {
        return 0;
    }
    const JsonPathSegments* seg = INT_JSON_CachedSegments(path);
    if (seg == nullptr) {
        return 0;
    }
    const int32_t root = W_JSON_GetStartingNode(doc);
    if (root == 0) {
        return 0;
    }
    const int32_t node =
        seg->count > 0 ? W_JSON_TraverseAndEnsurePath(root, seg->kinds, seg->names, seg->indexes, seg->count) : root;
    // A lookup on the way may have left a not-found code although the path now exists. It is
    // dropped so that a caller reading the last error after success does not take it for a
    // failure.
    if (node != 0 && W_JSON_GetLastError() == kJsonErrNotFound) {
        INT_JSON_ClearError();
    }
    return node;
}

// Unlike the helpers above, this returns 0 on success and an error code otherwise. Type and text
// are checked before the path is touched, so a refused value leaves the document as it was.
int32_t W_JSON_SetValueByPath(int32_t doc, const std::wstring& path, const std::wstring& value, int32_t type) {
    JsonStoreGuard lock;
    if (type < 1 || type > 6) {
        INT_JSON_SetErrorW("W_JSON_SetValueByPath", L"Invalid target type: " + INT_Plain(type), kJsonErrType);
        return kJsonErrType;
    }
    // Number and boolean texts are written out unchanged, so only valid JSON texts may be stored.
    if (type == 4 && !W_JSON_IsValidNumber(value)) {
        INT_JSON_SetErrorW("W_JSON_SetValueByPath", L"Invalid number format provided: '" + value + L"'}.",
                           kJsonErrArgument);
        return kJsonErrArgument;
    }
    if (type == 5 && value != L"true" && value != L"false") {
        INT_JSON_SetErrorW("W_JSON_SetValueByPath", L"Invalid boolean value provided: '" + value + L"'.",
                           kJsonErrArgument);
        return kJsonErrArgument;
    }
    const int32_t node = W_JSON_EnsurePath(doc, path);
    if (node == 0) {
        return CodeOr(kJsonErrInternal);
    }
    JsonStore& s = INT_JSON_Store();
    const int32_t current = s.nodes[node].type;
    // A container is turned into null first, which frees its children. This also matters when the
    // target is a container: converting an object straight to an object would return early and
    // keep the old members, whereas this way the result is empty.
    if ((current == 1 || current == 2) && !W_JSON_ConvertNodeToType(node, 6, path)) {
        return CodeOr(kJsonErrInternal);
    }
    if (type == 1 || type == 2) {
        return W_JSON_ConvertNodeToType(node, type, path) ? 0 : CodeOr(kJsonErrInternal);
    }
    try {
        s.nodes[node].value.Set(value);
    } catch (const std::bad_alloc&) {
        INT_JSON_SetError("W_JSON_SetValueByPath", "Out of memory for the new value.", kJsonErrAlloc);
        return kJsonErrAlloc;
    }
    // The type changes only after the text has been stored, so running out of memory does not
    // leave the node marked with the new type.
    s.nodes[node].type = type;
    return 0;
}

int32_t W_JSON_SetStringByPath(int32_t doc, const std::wstring& path, const std::wstring& text) {
    return W_JSON_SetValueByPath(doc, path, text, 3);
}

// Whole numbers take the text of INT_JSON_FormatNumber15, others that of FormatFraction. NaN is
// unequal to itself and so goes to FormatFraction, whose text "nan" then fails the number check
// below.
int32_t W_JSON_ObjectSetNumberByPath(int32_t doc, const std::wstring& path, double number) {
    const std::wstring decimal = INT_JSON_FormatNumber15(number);
    std::wstring text = number == std::floor(number) ? decimal : FormatFraction(number);
    for (wchar_t& c : text) {
        if (c == L',') {
            c = L'.';
        }
    }
    if (!W_JSON_IsValidNumber(text)) {
        INT_JSON_SetErrorW("W_JSON_ObjectSetNumberByPath",
                           L"Input number '" + decimal + L"' resulted in a non-JSON format: '" + text + L"'.",
                           kJsonErrArgument);
        return kJsonErrArgument;
    }
    return W_JSON_SetValueByPath(doc, path, text, 4);
}

// Any non-zero flag counts as true, so -1 stores true.
int32_t W_JSON_SetBooleanByPath(int32_t doc, const std::wstring& path, int32_t flag) {
    return W_JSON_SetValueByPath(doc, path, flag != 0 ? L"true" : L"false", 5);
}

int32_t W_JSON_SetNullByPath(int32_t doc, const std::wstring& path) {
    return W_JSON_SetValueByPath(doc, path, std::wstring(), 6);
}

// Parses the text into a temporary document, takes its root out and puts that subtree in place of
// the node at the path. Returns 0 or an error code.
int32_t W_JSON_SetRawJsonByPath(int32_t doc, const std::wstring& path, const std::wstring& jsonText) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (doc < 1 || doc > s.docCount || s.docs[doc].inUse == 0) {
        INT_JSON_SetErrorW("W_JSON_SetRawJsonByPath", L"Invalid document handle: " + INT_Pad(doc), kJsonErrArgument);
        return kJsonErrArgument;
    }
    if (jsonText.empty()) {
        INT_JSON_SetError("W_JSON_SetRawJsonByPath", "rawJsonStringW cannot be empty", kJsonErrParse);
        return kJsonErrParse;
    }
    // The path is created beforehand so that W_JSON_ReplaceNode has a node to replace.
    if (W_JSON_EnsurePath(doc, path) == 0) {
        return CodeOr(kJsonErrInternal);
    }
    const int32_t parsed = W_JSON_ParseString(jsonText);
    if (parsed == 0) {
        // The parser's message is read while the argument is being built, before this call records
        // the new error over it.
        INT_JSON_SetErrorW("W_JSON_SetRawJsonByPath", L"Parse failed: " + W_JSON_GetLastErrorText(), kJsonErrParse);
        return kJsonErrParse;
    }
    const int32_t root = W_JSON_Node_GetRootNode(parsed);
    if (root == 0) {
        INT_JSON_SetError("W_JSON_SetRawJsonByPath", "Parsed JSON has no root node", kJsonErrParse);
        W_JSON_FreeHandle(parsed);
        return kJsonErrParse;
    }
    // Detaching must come before freeing the handle, otherwise the subtree would be released
    // together with the temporary document. From here until the replacement succeeds, this
    // function owns root.
    W_JSON_DetachRootNode(parsed);
    W_JSON_FreeHandle(parsed);
    const int32_t rc = W_JSON_ReplaceNode(doc, path, root);
    // After a failed replacement the subtree belongs to no document and has to be freed here;
    // after a successful one it is part of the target and must not be.
    if (rc != 0) {
        INT_FreeNodeRecursive(root);
    }
    return rc;
}

// An existing array keeps its elements, because converting to the same type changes nothing.
// W_JSON_SetValueByPath with type 2 empties it instead.
int32_t W_JSON_EnsureArrayByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_EnsurePath(doc, path);
    if (node == 0) {
        return CodeOr(kJsonErrInternal);
    }
    return W_JSON_ConvertNodeToType(node, 2, path) ? 0 : W_JSON_GetLastError();
}

// The same for objects: existing members survive, while a node of any other type is replaced by an
// empty object.
int32_t W_JSON_EnsureObjectByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_EnsurePath(doc, path);
    if (node == 0) {
        return CodeOr(kJsonErrInternal);
    }
    return W_JSON_ConvertNodeToType(node, 1, path) ? 0 : W_JSON_GetLastError();
}
