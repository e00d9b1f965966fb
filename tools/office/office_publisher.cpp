// Publisher publications. The Publisher application object and the Publisher registry are module state used only
// on the Office work thread. Publisher is started by the first create or open, kept across tool calls, and quit
// when a close leaves it without an open document.
//
// Every operation stops at its first failed automation call (OfficeOp::failed) and answers with its error-exit
// text followed by the failure's description; the "Failed to ..." texts are for calls that succeed without
// giving the object asked for.
#include "tools/office/office_publisher.h"

#include "core/plain_text.h"
#include "core/log.h"
#include "tools/office/office_detect.h"
#include "tools/office/office_documents.h"

namespace {

constexpr int32_t kPubCapacity = 100;

OfficeRef g_PubApp;
OfficeDocRegistry g_PubDocs = INT_DocReg_Make(L"PUB_", kPubCapacity, true);

int32_t Fail(const std::wstring& message, std::wstring& out) {
    INT_Office_SetLastError(message);
    out = L"{ \"error\": " + INT_Office_Quote(message) + L" }";
    return 0;
}

// The error exit of an operation: its text and the description of the call that failed.
int32_t ErrorExit(const wchar_t* exitText, const OfficeOp& op, std::wstring& out) {
    return Fail(exitText + INT_Office_FailureDescription(op), out);
}

// Empties every slot, letting go of the documents' references.
void ClearRegistry() {
    for (int32_t slot = 1; slot <= g_PubDocs.count; ++slot) {
        g_PubDocs.documents[slot].Reset();
        g_PubDocs.ids[slot].clear();
    }
    g_PubDocs.count = 0;
}

// The publication an operation acts on: the registered one of `id`, else (for an empty id or exactly "active")
// Publisher's active document. 1 with it in `doc` and its slot (0 for the active document) in `slot`; 0 with the
// failure written.
int32_t Resolve(const std::wstring& id, OfficeRef& doc, int32_t& slot, std::wstring& out) {
    slot = INT_DocReg_Find(g_PubDocs, id);
    if (slot > 0) {
        doc = g_PubDocs.documents[slot].Share();
        return doc ? 1 : Fail(L"Invalid publication object", out);
    }
    // A named publication that is no longer registered must not stand for whatever Publisher has active.
    if ((id.empty() || id == L"active") && INT_Publisher_GetActiveDocument(doc) != 0) {
        return 1;
    }
    return Fail(L"Publication not found", out);
}

// The publication's Pages collection; empty with the failure written.
OfficeRef Pages(OfficeOp& op, const std::wstring& id, const wchar_t* exitText, std::wstring& out) {
    OfficeRef doc;
    int32_t slot = 0;
    if (Resolve(id, doc, slot, out) == 0) {
        return OfficeRef();
    }
    OfficeRef pages = INT_Office_GetObject(op, doc.Get(), L"PAGES");
    if (op.failed) {
        ErrorExit(exitText, op, out);
        return OfficeRef();
    }
    if (!pages) {
        Fail(L"Failed to access Pages collection", out);
    }
    return pages;
}

// The Shapes collection of page `page` (raised to 1); empty with the failure written.
OfficeRef PageShapes(OfficeOp& op, const std::wstring& id, int32_t page, const wchar_t* exitText, std::wstring& out) {
    OfficeRef pages = Pages(op, id, exitText, out);
    if (!pages) {
        return pages;
    }
    OfficeRef pageObj = INT_Office_CallObject(op, pages.Get(), L"ITEM", {OfficeArg::Int(page < 1 ? 1 : page)});
    if (op.failed) {
        ErrorExit(exitText, op, out);
        return OfficeRef();
    }
    if (!pageObj) {
        Fail(L"Page not found", out);
        return OfficeRef();
    }
    OfficeRef shapes = INT_Office_GetObject(op, pageObj.Get(), L"SHAPES");
    if (op.failed) {
        ErrorExit(exitText, op, out);
        return OfficeRef();
    }
    if (!shapes) {
        Fail(L"Failed to access Shapes collection", out);
    }
    return shapes;
}

// Create and open once the new document is had: registers it under a new id. The slot, or 0 with the failure
// written when the registry is full (the document stays open in Publisher, unregistered).
int32_t Track(const OfficeRef& doc, std::wstring& id, std::wstring& out) {
    id = INT_DocReg_NewId(g_PubDocs);
    const int32_t slot = INT_DocReg_AddWithId(g_PubDocs, doc.Get(), id);
    return slot != 0 ? slot : Fail(L"Failed to track publication", out);
}

OfficeRef Documents(OfficeOp& op, const wchar_t* exitText, std::wstring& out) {
    OfficeRef docs = INT_Office_GetObject(op, g_PubApp.Get(), L"DOCUMENTS");
    if (op.failed) {
        ErrorExit(exitText, op, out);
        return OfficeRef();
    }
    if (!docs) {
        Fail(L"Failed to access Documents collection", out);
    }
    return docs;
}

std::wstring Num(int32_t n) {
    return std::to_wstring(n);
}

struct ShapeCode {
    const wchar_t* kind;
    int32_t code;
};
const ShapeCode kShapeCodes[] = {
    {L"rectangle", 1}, {L"oval", 9},  {L"ellipse", 9},   {L"circle", 9},   {L"roundedrectangle", 5}, {L"triangle", 7},
    {L"arrow", 13},    {L"star", 59}, {L"pentagon", 56}, {L"hexagon", 10}, {L"diamond", 4},
};

}  // namespace

// --- application

int32_t INT_Publisher_EnsureApp() {
    if (g_PubApp) {
        return 1;
    }
    INT_Office_EnsureInit();
    INT_DocReg_Init(g_PubDocs);
    if (INT_Office_IsPublisherAvailable() == 0) {
        INT_Office_SetLastError(L"Publisher is not installed");
        return 0;
    }
    g_PubApp = OfficeRef(INT_Office_CreateAppObject(L"Publisher.Application"));
    if (!g_PubApp) {
        INT_Office_SetLastError(L"Failed to create Publisher.Application");
        return 0;
    }
    OfficeOp op;
    INT_Office_Put(op, g_PubApp.Get(), L"VISIBLE", OfficeArg::Text(INT_Office_GetVisible() != 0 ? L"True" : L"False"));
    if (op.failed) {
        g_PubApp.Reset();  // the next call tries a fresh instance
        INT_Office_SetLastError(L"Error creating Publisher app: " + INT_Office_FailureDescription(op));
        return 0;
    }
    ClearRegistry();  // entries of an earlier instance
    return 1;
}

int32_t INT_Publisher_GetActiveDocument(OfficeRef& document) {
    if (!g_PubApp) {
        return 0;
    }
    OfficeOp op;
    document = INT_Office_GetObject(op, g_PubApp.Get(), L"ACTIVEDOCUMENT");
    return document ? 1 : 0;
}

void INT_Publisher_ReleaseApp() {
    INT_DocReg_Init(g_PubDocs);
    ClearRegistry();
    g_PubApp.Reset();
}

// --- operations

int32_t INT_Publisher_CreatePublication(std::wstring& out) {
    const wchar_t* exitText = L"Error creating publication: ";
    if (INT_Publisher_EnsureApp() == 0) {
        out = L"{ \"error\": \"Publisher not available\" }";
        return 0;
    }
    OfficeOp op;
    OfficeRef docs = Documents(op, exitText, out);
    if (!docs) {
        return 0;
    }
    OfficeRef doc = INT_Office_CallObject(op, docs.Get(), L"ADD");
    if (op.failed) {
        return ErrorExit(exitText, op, out);
    }
    if (!doc) {
        return Fail(L"Failed to create publication", out);
    }
    std::wstring id;
    const int32_t slot = Track(doc, id, out);
    if (slot == 0) {
        return 0;
    }
    out = L"{ \"publication_id\": " + INT_Office_Quote(id) + L", \"status\": \"created\", \"tracking_index\": " +
          Num(slot) + L" }";
    return 1;
}

int32_t INT_Publisher_OpenPublication(const std::wstring& pathArg, std::wstring& out) {
    const wchar_t* exitText = L"Error opening publication: ";
    const std::wstring path = plain::Trim(pathArg);
    if (path.empty()) {
        INT_Office_SetLastError(L"File path is required");
        out = L"{ \"error\": \"Missing file_path\" }";
        return 0;
    }
    if (INT_Publisher_EnsureApp() == 0) {
        out = L"{ \"error\": \"Publisher not available\" }";
        return 0;
    }
    OfficeOp op;
    OfficeRef docs = Documents(op, exitText, out);
    if (!docs) {
        return 0;
    }
    OfficeRef doc = INT_Office_CallObject(op, docs.Get(), L"OPEN", {OfficeArg::Text(path)});
    if (op.failed) {
        return ErrorExit(exitText, op, out);
    }
    if (!doc) {
        return Fail(L"Failed to open publication", out);
    }
    std::wstring id;
    const int32_t slot = Track(doc, id, out);
    if (slot == 0) {
        return 0;
    }
    out = L"{ \"publication_id\": " + INT_Office_Quote(id) + L", \"file\": " + INT_Office_Quote(path) +
          L", \"status\": \"opened\", \"tracking_index\": " + Num(slot) + L" }";
    return 1;
}

int32_t INT_Publisher_AddPage(const std::wstring& id, int32_t pageType, std::wstring& out) {
    const wchar_t* exitText = L"Error adding page: ";
    OfficeOp op;
    OfficeRef pages = Pages(op, id, exitText, out);
    if (!pages) {
        return 0;
    }
    int32_t n = INT_Office_GetInt(op, pages.Get(), L"COUNT");
    OfficeRef page = INT_Office_CallObject(op, pages.Get(), L"ADD", {OfficeArg::Int(1)});
    if (op.failed) {
        return ErrorExit(exitText, op, out);
    }
    if (page) {
        ++n;
    }
    out = L"{ \"status\": \"page_added\", \"page_number\": " + Num(n) + L", \"type\": " +
          Num(pageType < 1 ? 1 : pageType) + L" }";
    return 1;
}

int32_t INT_Publisher_AddTextFrame(const std::wstring& id,
                                   int32_t page,
                                   const std::wstring& textArg,
                                   int32_t left,
                                   int32_t top,
                                   int32_t width,
                                   int32_t height,
                                   std::wstring& out) {
    const wchar_t* exitText = L"Error adding text frame: ";
    OfficeOp op;
    OfficeRef shapes = PageShapes(op, id, page, exitText, out);
    if (!shapes) {
        return 0;
    }
    left = left < 0 ? 72 : left;
    top = top < 0 ? 72 : top;
    width = width < 1 ? 288 : width;
    height = height < 1 ? 144 : height;
    OfficeRef frame = INT_Office_CallObject(
        op, shapes.Get(), L"ADDTEXTFRAME",
        {OfficeArg::Int(left), OfficeArg::Int(top), OfficeArg::Int(width), OfficeArg::Int(height)});
    if (op.failed) {
        return ErrorExit(exitText, op, out);
    }
    if (!frame) {
        return Fail(L"Failed to create text frame", out);
    }
    const std::wstring text = plain::Trim(textArg);
    if (!text.empty()) {
        OfficeRef textFrame = INT_Office_GetObject(op, frame.Get(), L"TEXTFRAME");
        OfficeRef range = textFrame ? INT_Office_GetObject(op, textFrame.Get(), L"TEXTRANGE") : OfficeRef();
        if (range) {
            INT_Office_Put(op, range.Get(), L"TEXT", OfficeArg::Text(text));
        }
        if (op.failed) {
            return ErrorExit(exitText, op, out);  // the frame stays on the page
        }
    }
    out = L"{ \"status\": \"text_frame_added\", \"page\": " + Num(page) + L", \"left\": " + Num(left) + L", \"top\": " +
          Num(top) + L", \"width\": " + Num(width) + L", \"height\": " + Num(height) + L" }";
    return 1;
}

int32_t INT_Publisher_AddShape(const std::wstring& id,
                               int32_t page,
                               const std::wstring& shapeType,
                               int32_t left,
                               int32_t top,
                               int32_t width,
                               int32_t height,
                               std::wstring& out) {
    const wchar_t* exitText = L"Error adding shape: ";
    OfficeOp op;
    OfficeRef shapes = PageShapes(op, id, page, exitText, out);
    if (!shapes) {
        return 0;
    }
    left = left < 0 ? 72 : left;
    top = top < 0 ? 72 : top;
    width = width < 1 ? 144 : width;
    height = height < 1 ? 144 : height;
    std::wstring kind = plain::Lower(plain::Trim(shapeType));
    if (kind.empty()) {
        kind = L"rectangle";
    }
    int32_t code = 1;
    for (const ShapeCode& entry : kShapeCodes) {
        if (kind == entry.kind) {
            code = entry.code;
            break;
        }
    }
    OfficeRef shape = INT_Office_CallObject(op, shapes.Get(), L"ADDSHAPE",
                                            {OfficeArg::Int(code), OfficeArg::Int(left), OfficeArg::Int(top),
                                             OfficeArg::Int(width), OfficeArg::Int(height)});
    if (op.failed) {
        return ErrorExit(exitText, op, out);
    }
    if (!shape) {
        return Fail(L"Failed to create shape", out);
    }
    out = L"{ \"status\": \"shape_added\", \"page\": " + Num(page) + L", \"type\": " + INT_Office_Quote(kind) +
          L", \"shape_type_code\": " + Num(code) + L", \"left\": " + Num(left) + L", \"top\": " + Num(top) +
          L", \"width\": " + Num(width) + L", \"height\": " + Num(height) + L" }";
    return 1;
}

int32_t INT_Publisher_InsertImage(const std::wstring& id,
                                  int32_t page,
                                  const std::wstring& imagePath,
                                  int32_t left,
                                  int32_t top,
                                  std::wstring& out) {
    const wchar_t* exitText = L"Error inserting image: ";
    const std::wstring path = plain::Trim(imagePath);
    if (path.empty()) {
        INT_Office_SetLastError(L"Image path is required");
        out = L"{ \"error\": \"Missing image_path\" }";
        return 0;
    }
    OfficeOp op;
    OfficeRef shapes = PageShapes(op, id, page, exitText, out);
    if (!shapes) {
        return 0;
    }
    left = left < 0 ? 72 : left;
    top = top < 0 ? 72 : top;
    // FileName, LinkToFile (no), SaveWithDocument (yes), Left, Top.
    OfficeRef picture = INT_Office_CallObject(
        op, shapes.Get(), L"ADDPICTURE",
        {OfficeArg::Text(path), OfficeArg::Int(0), OfficeArg::Int(-1), OfficeArg::Int(left), OfficeArg::Int(top)});
    if (op.failed) {
        return ErrorExit(exitText, op, out);
    }
    if (!picture) {
        return Fail(L"Failed to insert image", out);
    }
    out = L"{ \"status\": \"image_inserted\", \"page\": " + Num(page) + L", \"image\": " + INT_Office_Quote(path) +
          L", \"left\": " + Num(left) + L", \"top\": " + Num(top) + L" }";
    return 1;
}

int32_t INT_Publisher_ExportPDF(const std::wstring& id,
                                const std::wstring& pathArg,
                                int32_t quality,
                                std::wstring& out) {
    std::wstring path = plain::Trim(pathArg);
    if (path.empty()) {
        path = L"publication.pdf";
    }
    OfficeRef doc;
    int32_t slot = 0;
    if (Resolve(id, doc, slot, out) == 0) {
        return 0;
    }
    if (quality < 1 || quality > 2) {
        quality = 2;
    }
    OfficeOp op;
    INT_Office_Call(op, doc.Get(), L"EXPORTASFIXEDFORMAT",
                    {OfficeArg::Int(3), OfficeArg::Text(path), OfficeArg::Int(2)});
    if (op.failed) {
        return ErrorExit(L"Error exporting PDF: ", op, out);
    }
    out = L"{ \"status\": \"exported\", \"file\": " + INT_Office_Quote(path) + L", \"quality\": " +
          (quality == 2 ? L"\"high\"" : L"\"standard\"") + L" }";
    return 1;
}

int32_t INT_Publisher_SavePublication(const std::wstring& id, const std::wstring& pathArg, std::wstring& out) {
    OfficeRef doc;
    int32_t slot = 0;
    if (Resolve(id, doc, slot, out) == 0) {
        return 0;
    }
    const std::wstring path = plain::Trim(pathArg);
    OfficeOp op;
    if (!path.empty()) {
        INT_Office_Call(op, doc.Get(), L"SAVEAS", {OfficeArg::Text(path)});
        out = L"{ \"status\": \"saved_as\", \"file\": " + INT_Office_Quote(path) + L" }";
    } else {
        INT_Office_Call(op, doc.Get(), L"SAVE");
        out = L"{ \"status\": \"saved\" }";
    }
    if (op.failed) {
        return ErrorExit(L"Error saving publication: ", op, out);
    }
    return 1;
}

int32_t INT_Publisher_ClosePublication(const std::wstring& id, int32_t saveChanges, std::wstring& out) {
    const wchar_t* exitText = L"Error closing publication: ";
    OfficeRef doc;
    int32_t slot = 0;
    if (Resolve(id, doc, slot, out) == 0) {
        return 0;
    }
    const int32_t save = saveChanges != 0 ? -1 : 0;
    OfficeOp op;
    INT_Office_Call(op, doc.Get(), L"CLOSE", {OfficeArg::Int(save)});
    if (op.failed) {
        return ErrorExit(exitText, op, out);
    }
    if (slot > 0) {
        INT_DocReg_Remove(g_PubDocs, slot);
    }
    doc.Reset();
    if (g_PubApp) {
        OfficeRef docs = INT_Office_GetObject(op, g_PubApp.Get(), L"DOCUMENTS");
        const int32_t open = docs ? INT_Office_GetInt(op, docs.Get(), L"COUNT") : -1;
        if (op.failed) {
            return ErrorExit(exitText, op, out);
        }
        if (open == 0) {
            INT_Office_Call(op, g_PubApp.Get(), L"QUIT");
            g_PubApp.Reset();  // also when Quit failed: the next create starts afresh
            if (op.failed) {
                return ErrorExit(exitText, op, out);
            }
            out = L"{ \"status\": \"closed_and_quit\", \"publication_id\": " + INT_Office_Quote(id) + L" }";
            return 1;
        }
    }
    out = L"{ \"status\": \"closed\", \"publication_id\": " + INT_Office_Quote(id) + L", \"save_changes\": " +
          (save == -1 ? L"true" : L"false") + L" }";
    return 1;
}

// --- tool handlers

int32_t FM_Office_Publisher_CreatePublication(int32_t) {
    std::wstring out;
    const int32_t ok = INT_Publisher_CreatePublication(out);
    return INT_Office_Answer(L"Office::Publisher_CreatePublication", ok, out);
}

int32_t FM_Office_Publisher_OpenPublication(int32_t request) {
    const wchar_t* tool = L"Office::Publisher_OpenPublication";
    const std::wstring path = INT_Office_GetArgText(request, L"file_path", L"");
    if (path.empty()) {
        return INT_Office_MissingParam(tool, L"file_path");
    }
    std::wstring out;
    const int32_t ok = INT_Publisher_OpenPublication(path, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Publisher_AddPage(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"publication_id", L"");
    const int32_t pageType = INT_Office_GetArgInt(request, L"page_type", 1);
    std::wstring out;
    const int32_t ok = INT_Publisher_AddPage(id, pageType, out);
    return INT_Office_Answer(L"Office::Publisher_AddPage", ok, out);
}

int32_t FM_Office_Publisher_AddTextFrame(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"publication_id", L"");
    const int32_t page = INT_Office_GetArgInt(request, L"page_number", 1);
    const std::wstring text = INT_Office_GetArgText(request, L"text", L"");
    const int32_t left = INT_Office_GetArgInt(request, L"left", 0);
    const int32_t top = INT_Office_GetArgInt(request, L"top", 0);
    const int32_t width = INT_Office_GetArgInt(request, L"width", 200);
    const int32_t height = INT_Office_GetArgInt(request, L"height", 100);
    std::wstring out;
    const int32_t ok = INT_Publisher_AddTextFrame(id, page, text, left, top, width, height, out);
    return INT_Office_Answer(L"Office::Publisher_AddTextFrame", ok, out);
}

int32_t FM_Office_Publisher_AddShape(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"publication_id", L"");
    const int32_t page = INT_Office_GetArgInt(request, L"page_number", 1);
    const std::wstring shapeType = INT_Office_GetArgText(request, L"shape_type", L"rectangle");
    const int32_t left = INT_Office_GetArgInt(request, L"left", 0);
    const int32_t top = INT_Office_GetArgInt(request, L"top", 0);
    const int32_t width = INT_Office_GetArgInt(request, L"width", 100);
    const int32_t height = INT_Office_GetArgInt(request, L"height", 100);
    std::wstring out;
    const int32_t ok = INT_Publisher_AddShape(id, page, shapeType, left, top, width, height, out);
    return INT_Office_Answer(L"Office::Publisher_AddShape", ok, out);
}

int32_t FM_Office_Publisher_InsertImage(int32_t request) {
    const wchar_t* tool = L"Office::Publisher_InsertImage";
    const std::wstring id = INT_Office_GetArgText(request, L"publication_id", L"");
    const int32_t page = INT_Office_GetArgInt(request, L"page_number", 1);
    const std::wstring image = INT_Office_GetArgText(request, L"image_path", L"");
    if (image.empty()) {
        return INT_Office_MissingParam(tool, L"image_path");
    }
    const int32_t left = INT_Office_GetArgInt(request, L"left", 0);
    const int32_t top = INT_Office_GetArgInt(request, L"top", 0);
    std::wstring out;
    const int32_t ok = INT_Publisher_InsertImage(id, page, image, left, top, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Publisher_ExportPDF(int32_t request) {
    const wchar_t* tool = L"Office::Publisher_ExportPDF";
    const std::wstring id = INT_Office_GetArgText(request, L"publication_id", L"");
    const std::wstring path = INT_Office_GetArgText(request, L"output_path", L"");
    if (path.empty()) {
        return INT_Office_MissingParam(tool, L"output_path");
    }
    const int32_t quality = INT_Office_GetArgInt(request, L"quality", 2);
    std::wstring out;
    const int32_t ok = INT_Publisher_ExportPDF(id, path, quality, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Publisher_SavePublication(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"publication_id", L"");
    const std::wstring path = INT_Office_GetArgText(request, L"file_path", L"");
    std::wstring out;
    const int32_t ok = INT_Publisher_SavePublication(id, path, out);
    return INT_Office_Answer(L"Office::Publisher_SavePublication", ok, out);
}

int32_t FM_Office_Publisher_ClosePublication(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"publication_id", L"");
    const int32_t save = INT_Office_GetArgInt(request, L"save_changes", 1);
    std::wstring out;
    const int32_t ok = INT_Publisher_ClosePublication(id, save, out);
    return INT_Office_Answer(L"Office::Publisher_ClosePublication", ok, out);
}

// --- outward wrappers

int32_t Publisher_CreatePublication(std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Publisher_CreatePublication(out); });
}

int32_t Publisher_OpenPublication(const std::wstring& path, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Publisher_OpenPublication(path, out); });
}

int32_t Publisher_AddPage(const std::wstring& id, int32_t pageType, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Publisher_AddPage(id, pageType, out); });
}

int32_t Publisher_AddTextFrame(const std::wstring& id,
                               int32_t page,
                               const std::wstring& text,
                               int32_t left,
                               int32_t top,
                               int32_t width,
                               int32_t height,
                               std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Publisher_AddTextFrame(id, page, text, left, top, width, height, out); });
}

int32_t Publisher_AddShape(const std::wstring& id,
                           int32_t page,
                           const std::wstring& shapeType,
                           int32_t left,
                           int32_t top,
                           int32_t width,
                           int32_t height,
                           std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Publisher_AddShape(id, page, shapeType, left, top, width, height, out); });
}

int32_t Publisher_InsertImage(const std::wstring& id,
                              int32_t page,
                              const std::wstring& imagePath,
                              int32_t left,
                              int32_t top,
                              std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Publisher_InsertImage(id, page, imagePath, left, top, out); });
}

int32_t Publisher_ExportPDF(const std::wstring& id, const std::wstring& path, int32_t quality, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Publisher_ExportPDF(id, path, quality, out); });
}

int32_t Publisher_SavePublication(const std::wstring& id, const std::wstring& path, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Publisher_SavePublication(id, path, out); });
}

int32_t Publisher_ClosePublication(const std::wstring& id, int32_t saveChanges, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Publisher_ClosePublication(id, saveChanges, out); });
}
