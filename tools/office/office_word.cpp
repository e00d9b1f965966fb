// Word documents. The Word holder (application object and ready flag) and the Word document registry are module
// state used only on the Office work thread. Word is started by the first create or open, kept across tool calls,
// and quit when a close leaves no tracked document.
#include "tools/office/office_word.h"

#include <vector>

#include "core/plain_text.h"
#include "core/log.h"
#include "tools/office/office_core.h"
#include "tools/office/office_detect.h"
#include "tools/office/office_documents.h"

namespace {

constexpr int32_t kWordCapacity = 10;

struct WordHolder {
    OfficeRef app;
    int32_t ready = 0;
};
WordHolder g_Word;
OfficeDocRegistry g_WordDocs = INT_DocReg_Make(L"WORD_", kWordCapacity, false);

std::wstring ErrorText(const std::wstring& message) {
    return L"{ \"error\": " + INT_Office_Quote(message) + L" }";
}

// The registered document of `id`, else (for an empty id or "active") Word's active document. On failure sets
// the last error and the failure text and returns an empty reference.
OfficeRef FindDocument(OfficeOp& op, const std::wstring& id, std::wstring& out) {
    OfficeRef doc = INT_DocReg_Get(g_WordDocs, id);
    if (!doc && (id.empty() || id == L"active")) {
        doc = INT_Office_GetObject(op, g_Word.app.Get(), L"ACTIVEDOCUMENT");
    }
    if (!doc) {
        INT_Office_SetLastError(L"Document not found: " + id);
        out = ErrorText(L"Document not found");
    }
    return doc;
}

// Steps shared by create and open once the new document object is had: track it and make Word visible again
// when asked. Returns the id, or empty (last error and failure text set) when the registry is full.
std::wstring TrackDocument(OfficeOp& op, const OfficeRef& doc, std::wstring& out) {
    const std::wstring id = INT_DocReg_Add(g_WordDocs, doc.Get());
    if (id.empty()) {
        INT_Office_SetLastError(L"Document tracking array full");
        out = ErrorText(L"Too many open documents");  // the document stays open in Word, untracked
        return id;
    }
    if (INT_Office_GetVisible() != 0) {
        INT_Office_Put(op, g_Word.app.Get(), L"VISIBLE", OfficeArg::Int(-1));
    }
    return id;
}

OfficeRef DocumentsCollection(OfficeOp& op, std::wstring& out) {
    OfficeRef docs = INT_Office_GetObject(op, g_Word.app.Get(), L"DOCUMENTS");
    if (!docs) {
        INT_Office_SetLastError(L"Failed to get Documents collection");
        out = ErrorText(L"Failed to access Documents");
    }
    return docs;
}

// Narrows the range to the position and writes the text there. Each step runs only while Word accepted the
// ones before: a range still spanning the whole document must never receive the text, which would replace it all.
void InsertAt(OfficeOp& op, IDispatch* range, int32_t at, const std::wstring& text) {
    INT_Office_Put(op, range, L"START", OfficeArg::Int(at));
    if (!op.failed) {
        INT_Office_Put(op, range, L"END", OfficeArg::Int(at));
    }
    if (!op.failed) {
        INT_Office_Put(op, range, L"TEXT", OfficeArg::Text(text));
    }
}

void QuitWord(OfficeOp& op) {
    if (g_Word.app) {
        INT_Office_Call(op, g_Word.app.Get(), L"QUIT");
        g_Word.app.Reset();
    }
    g_Word.ready = 0;
}

// Closes every tracked document with the save argument ("True"/"False"). A document Word would not close (or
// save) stays tracked, so its changes are not lost and the client can try again; Word is quit only when no
// tracked document is left. Returns the ids of the documents still open.
std::vector<std::wstring> CloseTracked(const std::wstring& saveText) {
    std::vector<std::wstring> open;
    int32_t slot = 1;
    while (slot <= g_WordDocs.count) {
        OfficeOp op;
        INT_Office_Call(op, g_WordDocs.documents[slot].Get(), L"CLOSE", {OfficeArg::Text(saveText)});
        if (op.failed) {
            open.push_back(g_WordDocs.ids[slot]);
            ++slot;
        } else {
            INT_DocReg_Remove(g_WordDocs, slot);  // the later slots move down
        }
    }
    if (g_WordDocs.count == 0) {
        OfficeOp op;
        QuitWord(op);
    }
    return open;
}

// Closes every tracked document with the given save argument, forgets them all and quits Word.
void CloseAll(const std::wstring& saveText) {
    OfficeOp op;
    for (int32_t slot = 1; slot <= g_WordDocs.count; ++slot) {
        if (g_WordDocs.documents[slot]) {
            INT_Office_Call(op, g_WordDocs.documents[slot].Get(), L"CLOSE", {OfficeArg::Text(saveText)});
            g_WordDocs.documents[slot].Reset();
        }
        g_WordDocs.ids[slot].clear();
    }
    g_WordDocs.count = 0;
    QuitWord(op);
}

}  // namespace

// --- operations

int32_t INT_Word_EnsureApp() {
    INT_Office_EnsureInit();
    INT_DocReg_Init(g_WordDocs);
    if (INT_Office_IsWordAvailable() == 0) {
        INT_Office_SetLastError(L"Word is not installed");
        return 0;
    }
    if (g_Word.ready != 0 && g_Word.app) {
        return 1;
    }
    g_Word.app.Reset();
    g_Word.app = OfficeRef(INT_Office_CreateAppObject(L"Word.Application"));
    if (!g_Word.app) {
        INT_Office_SetLastError(L"Failed to create Word.Application COM object");
        g_Word.ready = 0;
        return 0;
    }
    OfficeOp op;
    INT_Office_Put(op, g_Word.app.Get(), L"VISIBLE", OfficeArg::Int(INT_Office_GetVisible() != 0 ? -1 : 0));
    g_Word.ready = 1;
    MCP_Log(kLogInfo, L"Word: Application created successfully");
    return 1;
}

void INT_Word_Shutdown() {
    CloseAll(L"False");
}

int32_t INT_Word_CreateDocument(std::wstring& out) {
    if (INT_Word_EnsureApp() == 0) {
        out = ErrorText(L"Word not available");
        return 0;
    }
    OfficeOp op;
    OfficeRef docs = DocumentsCollection(op, out);
    if (!docs) {
        return 0;
    }
    OfficeRef doc = INT_Office_CallObject(op, docs.Get(), L"ADD");
    docs.Reset();
    if (!doc) {
        INT_Office_SetLastError(L"Failed to create new document");
        out = ErrorText(L"Failed to create document");
        return 0;
    }
    const std::wstring id = TrackDocument(op, doc, out);
    if (id.empty()) {
        return 0;
    }
    out = L"{ \"document_id\": " + INT_Office_Quote(id) + L", \"status\": \"created\" }";
    MCP_Log(kLogInfo, L"Word: Created document " + id);
    return 1;
}

int32_t INT_Word_OpenDocument(const std::wstring& pathArg, std::wstring& out) {
    const std::wstring path = plain::Trim(pathArg);
    if (path.empty()) {
        INT_Office_SetLastError(L"File path is required");
        out = ErrorText(L"Missing file_path");
        return 0;
    }
    if (!INT_Office_FileExists(path)) {
        INT_Office_SetLastError(L"File not found: " + path);
        out = L"{ \"error\": \"File not found\", \"path\": " + INT_Office_Quote(path) + L" }";
        return 0;
    }
    if (INT_Word_EnsureApp() == 0) {
        out = ErrorText(L"Word not available");
        return 0;
    }
    OfficeOp op;
    OfficeRef docs = DocumentsCollection(op, out);
    if (!docs) {
        return 0;
    }
    OfficeRef doc = INT_Office_CallObject(op, docs.Get(), L"OPEN", {OfficeArg::Text(path)});
    docs.Reset();
    if (!doc) {
        INT_Office_SetLastError(L"Failed to open document: " + path);
        out = ErrorText(L"Failed to open document");
        return 0;
    }
    const std::wstring id = TrackDocument(op, doc, out);
    if (id.empty()) {
        return 0;
    }
    out = L"{ \"document_id\": " + INT_Office_Quote(id) + L", \"file\": " + INT_Office_Quote(path) +
          L", \"status\": \"opened\" }";
    MCP_Log(kLogInfo, L"Word: Opened document " + id);
    return 1;
}

int32_t INT_Word_SaveDocument(const std::wstring& idArg, const std::wstring& pathArg, std::wstring& out) {
    const std::wstring id = plain::Trim(idArg);
    const std::wstring path = plain::Trim(pathArg);
    OfficeOp op;
    OfficeRef doc = FindDocument(op, id, out);
    if (!doc) {
        return 0;
    }
    if (!path.empty()) {
        INT_Office_Call(op, doc.Get(), L"SAVEAS2", {OfficeArg::Text(path)});
    } else {
        INT_Office_Call(op, doc.Get(), L"SAVE");
    }
    if (op.failed) {
        INT_Office_SetLastError(L"Failed to save document");
        out = ErrorText(L"Save failed");
        return 0;
    }
    out = L"{\"status\":\"saved\"";
    if (!path.empty()) {
        out += L",\"path\":" + INT_Office_Quote(path);
    }
    out += L"}";
    MCP_Log(kLogInfo, L"Word: Saved document " + id);
    return 1;
}

int32_t INT_Word_AddText(const std::wstring& idArg,
                         const std::wstring& text,
                         const std::wstring& positionArg,
                         std::wstring& out) {
    const std::wstring id = plain::Trim(idArg);
    const std::wstring position = plain::Lower(plain::Trim(positionArg));
    if (text.empty()) {
        out = L"{ \"status\": \"no_text\", \"length\": 0 }";
        return 1;
    }
    OfficeOp op;
    OfficeRef doc = FindDocument(op, id, out);
    if (!doc) {
        return 0;
    }
    if (position == L"beginning" || position == L"start" || position == L"top") {
        OfficeRef content = INT_Office_CallObject(op, doc.Get(), L"CONTENT");
        if (content) {
            InsertAt(op, content.Get(), 0, text);
        }
    } else if (position == L"end" || position == L"bottom") {
        OfficeRef content = INT_Office_CallObject(op, doc.Get(), L"CONTENT");
        if (content) {
            // Before the document's final paragraph mark, which Word never lets go.
            const int32_t end = INT_Office_GetInt(op, content.Get(), L"END");
            if (!op.failed) {
                InsertAt(op, content.Get(), end - 1, text);
            }
        }
    } else {
        // The cursor belongs to the active document: bring the named one forward first, so the text lands in the
        // document the client named rather than in whichever one Word had active.
        INT_Office_Call(op, doc.Get(), L"ACTIVATE");
        OfficeRef selection = INT_Office_GetObject(op, g_Word.app.Get(), L"SELECTION");
        if (selection) {
            INT_Office_Call(op, selection.Get(), L"TYPETEXT", {OfficeArg::Text(text)});
        }
    }
    if (op.failed) {
        INT_Office_SetLastError(L"Failed to add text: " + INT_Office_FailureDescription(op));
        out = ErrorText(L"Add text failed");
        return 0;
    }
    const std::wstring length = std::to_wstring(text.size());
    out = L"{ \"status\": \"text_added\", \"length\": " + length + L", \"position\": " + INT_Office_Quote(position) +
          L" }";
    MCP_Log(kLogDebug, L"Word: Added " + length + L" chars to " + id);
    return 1;
}

int32_t INT_Word_ReplaceText(const std::wstring& idArg,
                             const std::wstring& findArg,
                             const std::wstring& replacement,
                             int32_t replaceAll,
                             std::wstring& out) {
    const std::wstring id = plain::Trim(idArg);
    const std::wstring find = plain::Trim(findArg);
    if (find.empty()) {
        INT_Office_SetLastError(L"Find text is required");
        out = ErrorText(L"Missing find_text");
        return 0;
    }
    OfficeOp op;
    OfficeRef doc = FindDocument(op, id, out);
    if (!doc) {
        return 0;
    }
    const int32_t mode = replaceAll != 0 ? 2 : 1;  // wdReplaceAll / wdReplaceOne
    // The search runs over the named document's whole content, not over Word's current selection, which may
    // belong to another open document.
    OfficeRef content = INT_Office_CallObject(op, doc.Get(), L"CONTENT");
    OfficeRef finder = INT_Office_GetObject(op, content.Get(), L"FIND");
    bool executed = false;
    if (content && finder) {
        // FindText, MatchCase, MatchWholeWord, MatchWildcards, MatchSoundsLike, MatchAllWordForms, Forward,
        // Wrap (wdFindStop), Format, ReplaceWith, Replace.
        executed = INT_Office_Call(
            op, finder.Get(), L"EXECUTE",
            {OfficeArg::Text(find), OfficeArg::Bool(false), OfficeArg::Bool(false), OfficeArg::Bool(false),
             OfficeArg::Bool(false), OfficeArg::Bool(false), OfficeArg::Bool(true), OfficeArg::Int(0),
             OfficeArg::Bool(false), OfficeArg::Text(replacement), OfficeArg::Int(mode)});
    }
    const int32_t count = !executed ? 0 : replaceAll != 0 ? -1 : 1;
    out = L"{ \"status\": \"replaced\", \"count\": " + std::to_wstring(count) + L", \"find\": " +
          INT_Office_Quote(find) + L", \"replace_all\": " + std::to_wstring(replaceAll) + L" }";
    MCP_Log(kLogInfo, L"Word: Replaced text in " + id);
    return 1;
}

int32_t INT_Word_ExportPDF(const std::wstring& idArg, const std::wstring& pathArg, std::wstring& out) {
    const std::wstring id = plain::Trim(idArg);
    std::wstring path = plain::Trim(pathArg);
    if (path.empty()) {
        path = L"document.pdf";
    }
    if (path.size() < 4 || plain::Upper(path.substr(path.size() - 4)) != L".PDF") {
        path += L".pdf";
    }
    OfficeOp op;
    OfficeRef doc = FindDocument(op, id, out);
    if (!doc) {
        return 0;
    }
    // OutputFileName, ExportFormat (PDF), OpenAfterExport, OptimizeFor (print), Range (whole document), From, To,
    // Item (content), IncludeDocProps, KeepIRM, CreateBookmarks (headings), DocStructureTags,
    // BitmapMissingFonts, UseISO19005_1.
    std::vector<OfficeArg> args = {OfficeArg::Text(path)};
    for (const int32_t n : {17, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0}) {
        args.push_back(OfficeArg::Int(n));
    }
    INT_Office_Call(op, doc.Get(), L"EXPORTASFIXEDFORMAT", args);
    if (op.failed) {
        INT_Office_SetLastError(L"Failed to export PDF");
        out = ErrorText(L"Export failed");
        return 0;
    }
    out = L"{ \"status\": \"exported\", \"file\": " + INT_Office_Quote(path) + L", \"format\": \"PDF\" }";
    MCP_Log(kLogInfo, L"Word: Exported PDF to " + path);
    return 1;
}

int32_t INT_Word_CloseDocument(const std::wstring& idArg, int32_t saveChanges, std::wstring& out) {
    const std::wstring id = plain::Trim(idArg);
    const std::wstring saveText = saveChanges != 0 ? L"True" : L"False";
    if (plain::Upper(id) == L"ALL") {
        // The save flag is honoured here as for a single document: closing everything must not drop changes the
        // client asked to keep, and a document that could not be saved or closed is reported, not dropped.
        const std::vector<std::wstring> open = CloseTracked(saveText);
        if (!open.empty()) {
            std::wstring ids;
            for (const std::wstring& openId : open) {
                ids += (ids.empty() ? L"" : L", ") + openId;
            }
            INT_Office_SetLastError(L"Failed to close " + std::to_wstring(open.size()) + L" document(s): " + ids);
            out = L"{ \"error\": \"Close failed\", \"remaining\": " + std::to_wstring(g_WordDocs.count) + L" }";
            return 0;
        }
        out = L"{ \"status\": \"all_closed\", \"count\": " + std::to_wstring(g_WordDocs.count) + L" }";
        MCP_Log(kLogInfo, L"Word: All documents closed");
        return 1;
    }
    OfficeOp op;
    const int32_t slot = INT_DocReg_Find(g_WordDocs, id);
    OfficeRef doc = slot > 0 ? g_WordDocs.documents[slot].Share() : FindDocument(op, id, out);
    if (!doc) {
        return 0;
    }
    INT_Office_Call(op, doc.Get(), L"CLOSE", {OfficeArg::Text(saveText)});
    const bool closed = !op.failed;
    doc.Reset();
    if (slot > 0) {
        INT_DocReg_Remove(g_WordDocs, slot);  // even when the close failed
    }
    if (g_WordDocs.count == 0 && g_Word.app) {
        QuitWord(op);
    }
    if (!closed) {
        INT_Office_SetLastError(L"Close failed");
        out = ErrorText(L"Close failed");
        return 0;
    }
    out = L"{ \"status\": \"closed\", \"document_id\": " + INT_Office_Quote(id) + L", \"save_changes\": " +
          std::to_wstring(saveChanges) + L", \"remaining\": " + std::to_wstring(g_WordDocs.count) + L" }";
    MCP_Log(kLogInfo, L"Word: Closed document " + id);
    return 1;
}

// --- tool handlers

int32_t FM_Office_Word_CreateDocument(int32_t) {
    std::wstring out;
    const int32_t ok = INT_Word_CreateDocument(out);
    return INT_Office_Answer(L"Office::Word_CreateDocument", ok, out);
}

int32_t FM_Office_Word_OpenDocument(int32_t request) {
    const wchar_t* tool = L"Office::Word_OpenDocument";
    const std::wstring path = INT_Office_GetArgText(request, L"file_path", L"");
    if (path.empty()) {
        return INT_Office_MissingParam(tool, L"file_path");
    }
    std::wstring out;
    const int32_t ok = INT_Word_OpenDocument(path, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Word_SaveDocument(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"document_id", L"");
    const std::wstring path = INT_Office_GetArgText(request, L"file_path", L"");
    std::wstring out;
    const int32_t ok = INT_Word_SaveDocument(id, path, out);
    return INT_Office_Answer(L"Office::Word_SaveDocument", ok, out);
}

int32_t FM_Office_Word_AddText(int32_t request) {
    const wchar_t* tool = L"Office::Word_AddText";
    const std::wstring id = INT_Office_GetArgText(request, L"document_id", L"");
    const std::wstring text = INT_Office_GetArgText(request, L"text", L"");
    if (text.empty()) {
        return INT_Office_MissingParam(tool, L"text");
    }
    const std::wstring position = INT_Office_GetArgText(request, L"position", L"end");
    std::wstring out;
    const int32_t ok = INT_Word_AddText(id, text, position, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Word_ReplaceText(int32_t request) {
    const wchar_t* tool = L"Office::Word_ReplaceText";
    const std::wstring id = INT_Office_GetArgText(request, L"document_id", L"");
    const std::wstring find = INT_Office_GetArgText(request, L"find", L"");
    if (find.empty()) {
        return INT_Office_MissingParam(tool, L"find");
    }
    const std::wstring replacement = INT_Office_GetArgText(request, L"replace", L"");
    const int32_t replaceAll = INT_Office_GetArgInt(request, L"replace_all", 1);
    std::wstring out;
    const int32_t ok = INT_Word_ReplaceText(id, find, replacement, replaceAll, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Word_ExportPDF(int32_t request) {
    const wchar_t* tool = L"Office::Word_ExportPDF";
    const std::wstring id = INT_Office_GetArgText(request, L"document_id", L"");
    const std::wstring path = INT_Office_GetArgText(request, L"output_path", L"");
    if (path.empty()) {
        return INT_Office_MissingParam(tool, L"output_path");
    }
    std::wstring out;
    const int32_t ok = INT_Word_ExportPDF(id, path, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Word_CloseDocument(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"document_id", L"");
    const int32_t save = INT_Office_GetArgInt(request, L"save_changes", 1);
    std::wstring out;
    const int32_t ok = INT_Word_CloseDocument(id, save, out);
    return INT_Office_Answer(L"Office::Word_CloseDocument", ok, out);
}

// --- outward wrappers

int32_t Word_CreateDocument(std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Word_CreateDocument(out); });
}

int32_t Word_OpenDocument(const std::wstring& path, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Word_OpenDocument(path, out); });
}

int32_t Word_SaveDocument(const std::wstring& id, const std::wstring& path, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Word_SaveDocument(id, path, out); });
}

int32_t Word_AddText(const std::wstring& id,
                     const std::wstring& text,
                     const std::wstring& position,
                     std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Word_AddText(id, text, position, out); });
}

int32_t Word_ReplaceText(const std::wstring& id,
                         const std::wstring& find,
                         const std::wstring& replacement,
                         int32_t replaceAll,
                         std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Word_ReplaceText(id, find, replacement, replaceAll, out); });
}

int32_t Word_ExportPDF(const std::wstring& id, const std::wstring& path, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Word_ExportPDF(id, path, out); });
}

int32_t Word_CloseDocument(const std::wstring& id, int32_t saveChanges, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Word_CloseDocument(id, saveChanges, out); });
}
