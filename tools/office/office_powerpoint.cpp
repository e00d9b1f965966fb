// PowerPoint presentations. The PowerPoint holder (application object and ready flag) and the PowerPoint
// registry are module state used only on the Office work thread. PowerPoint is started by the first create or
// open, kept across tool calls, and quit when a close leaves no registered presentation and PowerPoint holds none.
#include "tools/office/office_powerpoint.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/plain_text.h"
#include "core/log.h"
#include "tools/office/office_core.h"
#include "tools/office/office_detect.h"
#include "tools/office/office_documents.h"

namespace {

// The eleventh presentation is refused in Register, which runs after PowerPoint has already
// created or opened it, so the limit bounds what can be addressed by id, not what PowerPoint
// holds.
constexpr int32_t kPptCapacity = 10;
constexpr int32_t kPptSaveAsPdf = 32;  // ppSaveAsPDF

// INT_PPT_EnsureApp reuses PowerPoint only when ready is 1 and app is set, so code that drops one
// has to clear the other, as QuitPowerPoint does.
struct PptHolder {
    OfficeRef app;
    int32_t ready = 0;
};
PptHolder g_Ppt;
OfficeDocRegistry g_PptDocs = INT_DocReg_Make(L"PPT_", kPptCapacity, false);

// The message gets its surrounding quotes from INT_Office_Quote, so callers pass plain text.
std::wstring ErrorText(const std::wstring& message) {
    return L"{ \"error\": " + INT_Office_Quote(message) + L" }";
}

// Keeps two texts apart: lastError may carry detail such as an id or path, while message is the
// short text put in the JSON answer. The 0 it returns lets an operation fail with a single return
// statement.
int32_t Fail(const std::wstring& lastError, const std::wstring& message, std::wstring& out) {
    INT_Office_SetLastError(lastError);
    out = ErrorText(message);
    return 0;
}

// The registered presentation of `id`, else (for an empty id or exactly "active") PowerPoint's active one. On
// failure sets the last error and the failure text and returns an empty reference.
OfficeRef FindPresentation(OfficeOp& op, const std::wstring& id, std::wstring& out) {
    // The registry is asked first, and PowerPoint's active presentation is tried only for the two
    // special ids. An unknown id therefore fails instead of silently reaching whichever
    // presentation the user has in front. The comparison with "active" is case-sensitive, so
    // callers that pass "Active" get the not-found answer.
    OfficeRef pres = INT_DocReg_Get(g_PptDocs, id);
    if (!pres && (id.empty() || id == L"active")) {
        pres = INT_Office_GetObject(op, g_Ppt.app.Get(), L"ACTIVEPRESENTATION");
    }
    if (!pres) {
        Fail(L"Presentation not found: " + id, L"Presentation not found", out);
    }
    return pres;
}

OfficeRef PresentationsCollection(OfficeOp& op, std::wstring& out) {
    OfficeRef list = INT_Office_GetObject(op, g_Ppt.app.Get(), L"PRESENTATIONS");
    if (!list) {
        Fail(L"Failed to get Presentations collection", L"Failed to access Presentations", out);
    }
    return list;
}

// Registers a new presentation and shows PowerPoint again when asked. Returns the id, or empty (last error and
// failure text set) when the registry is full; the presentation then stays open in PowerPoint, unregistered.
std::wstring Register(OfficeOp& op, const OfficeRef& pres, std::wstring& out) {
    const std::wstring id = INT_DocReg_Add(g_PptDocs, pres.Get());
    if (id.empty()) {
        Fail(L"Presentation tracking array full", L"Too many open presentations", out);
        return id;
    }
    // The visibility setting is read again for each presentation, so a change made after
    // PowerPoint was started takes effect here. When the setting is off nothing is sent, and a
    // window that is already showing is left as it is.
    if (INT_Office_GetVisible() != 0) {
        INT_Office_Put(op, g_Ppt.app.Get(), L"VISIBLE", OfficeArg::Text(L"True"));
    }
    return id;
}

void QuitPowerPoint(OfficeOp& op) {
    if (g_Ppt.app) {
        INT_Office_Call(op, g_Ppt.app.Get(), L"QUIT");
        // Dropped after the Quit call, which still needs it. An out-of-process COM server such as
        // PowerPoint can stay in memory while a client holds a reference.
        g_Ppt.app.Reset();
    }
    g_Ppt.ready = 0;
}

// Quits PowerPoint only when it holds no presentation at all: the user may have presentations of their own open
// in the same instance. A count that cannot be read counts as some open, and PowerPoint is kept.
void QuitWhenUnused(OfficeOp& op) {
    if (!g_Ppt.app) {
        g_Ppt.ready = 0;
        return;
    }
    // The count gets an operation of its own, so its failed flag speaks for these two reads alone
    // and not for earlier steps made with op.
    OfficeOp countOp;
    OfficeRef presentations = INT_Office_GetObject(countOp, g_Ppt.app.Get(), L"PRESENTATIONS");
    const int32_t open = INT_Office_GetInt(countOp, presentations.Get(), L"COUNT");
    // Released before a possible quit, so that no reference into PowerPoint outlives the Quit
    // call.
    presentations.Reset();
    // Both tests are needed: a count of 0 means "nothing open" only if reading it succeeded.
    if (!countOp.failed && open == 0) {
        QuitPowerPoint(op);
    }
}

// Closes every registered presentation (without saving) and empties the registry.
void CloseRegistered(OfficeOp& op) {
    INT_DocReg_Init(g_PptDocs);
    // Slots are numbered from 1 up to and including count. The result of each close is not
    // examined, and the slot is emptied either way, so no id from before this call can be found
    // afterwards.
    for (int32_t slot = 1; slot <= g_PptDocs.count; ++slot) {
        if (g_PptDocs.documents[slot]) {
            INT_Office_Call(op, g_PptDocs.documents[slot].Get(), L"CLOSE");
            g_PptDocs.documents[slot].Reset();
        }
        g_PptDocs.ids[slot].clear();
    }
    // Set last because the loop above uses count as its bound.
    g_PptDocs.count = 0;
}

// The number at the start of `text` ("3rd" is 3, "abc" is 0), rounded to a whole number.
int32_t LeadingNumber(const std::wstring& text) {
    // When each character belongs to the set, end is npos and substr takes the whole text. Letters
    // stop the scan, so "1e5" is cut to "1" and gives 1, not 100000. An empty prefix makes wcstod
    // return 0.
    const size_t end = text.find_first_not_of(L"+-.0123456789");
    const std::wstring prefix = text.substr(0, end);
    const double value = wcstod(prefix.c_str(), nullptr);
    // The range is tested before the cast because converting a double that does not fit into
    // int32_t is undefined behaviour. Too large a number becomes 0, which INT_PPT_AddSlide treats
    // as no usable position.
    if (!(value > -2147483648.0 && value < 2147483647.0)) {
        return 0;
    }
    // nearbyint follows the current rounding mode; under the default one, halves go to the even
    // neighbour, so "2.5" gives 2 and "3.5" gives 4.
    return static_cast<int32_t>(nearbyint(value));
}

// The shape a name stands for: the shape of that name, else the placeholder its alias names, else the first
// shape with a text frame.
OfficeRef FindShape(OfficeOp& op, IDispatch* shapes, const std::wstring& name) {
    // The exact name wins over an alias, so a shape really called "Body" is found here before any
    // placeholder is tried.
    OfficeRef shape = INT_Office_CallObject(op, shapes, L"ITEM", {OfficeArg::Text(name)});
    if (shape) {
        return shape;
    }
    // Only the alias comparison uses the upper-case form. For example, "body" that matches no
    // shape leads to "Content Placeholder 2", then "Text Placeholder 2", and then to the scan
    // below.
    const std::wstring upper = plain::Upper(name);
    std::vector<const wchar_t*> aliases;
    if (upper == L"TITLE") {
        aliases = {L"Title 1"};
    } else if (upper == L"CONTENT" || upper == L"TEXT" || upper == L"BODY") {
        aliases = {L"Content Placeholder 2", L"Text Placeholder 2"};
    } else if (upper == L"SUBTITLE") {
        aliases = {L"Subtitle 2"};
    }
    for (const wchar_t* alias : aliases) {
        shape = INT_Office_CallObject(op, shapes, L"ITEM", {OfficeArg::Text(alias)});
        if (shape) {
            return shape;
        }
    }
    // A name that matches nothing also ends up here, so a misspelt name writes to the first
    // text-capable shape. The result is empty only when the scan finds no shape with a text frame.
    const int32_t count = INT_Office_GetInt(op, shapes, L"COUNT");
    for (int32_t i = 1; i <= count; ++i) {
        shape = INT_Office_CallObject(op, shapes, L"ITEM", {OfficeArg::Int(i)});
        // Compared with 0 rather than 1 because Office reports true as -1.
        if (shape && INT_Office_GetInt(op, shape.Get(), L"HASTEXTFRAME") != 0) {
            return shape;
        }
        // Without this, the return after the loop would hand back the last shape examined even
        // though it has no text frame.
        shape.Reset();
    }
    return shape;
}

}  // namespace

// --- operations

int32_t INT_PPT_EnsureApp() {
    // These two initialisations and the availability test run on each call, ahead of the shortcut
    // for a PowerPoint that is already running.
    INT_Office_EnsureInit();
    INT_DocReg_Init(g_PptDocs);
    if (INT_Office_IsPowerPointAvailable() == 0) {
        INT_Office_SetLastError(L"PowerPoint is not installed");
        return 0;
    }
    if (g_Ppt.ready == 1 && g_Ppt.app) {
        return 1;
    }
    // Reached when either half of the holder is missing, so a leftover reference is let go before
    // a new instance is requested.
    g_Ppt.app.Reset();
    g_Ppt.app = OfficeRef(INT_Office_CreateAppObject(L"PowerPoint.Application"));
    if (!g_Ppt.app) {
        INT_Office_SetLastError(L"Failed to create PowerPoint.Application COM object");
        g_Ppt.ready = 0;
        return 0;
    }
    OfficeOp op;
    // The outcome is not checked, and ready becomes 1 regardless: PowerPoint can refuse to be
    // hidden, and the application is usable either way.
    INT_Office_Put(op, g_Ppt.app.Get(), L"VISIBLE", OfficeArg::Text(INT_Office_GetVisible() != 0 ? L"True" : L"False"));
    g_Ppt.ready = 1;
    MCP_Log(kLogInfo, L"PowerPoint: Application created successfully");
    return 1;
}

// Presentations are closed before the quit because those calls need a running PowerPoint. Unlike a
// tool close, this path saves nothing and quits without asking how many presentations are open.
void INT_PPT_Shutdown() {
    OfficeOp op;
    CloseRegistered(op);
    QuitPowerPoint(op);
}

// Uses its own operation, so a failed read leaves the caller's failed flag alone. A null
// presentation or an unavailable Slides collection yields 0, the same as an empty presentation, so
// 0 is not proof that there are no slides.
int32_t INT_PPT_SlideCount(IDispatch* presentation) {
    if (presentation == nullptr) {
        return 0;
    }
    OfficeOp op;
    OfficeRef slides = INT_Office_GetObject(op, presentation, L"SLIDES");
    return slides ? INT_Office_GetInt(op, slides.Get(), L"COUNT") : 0;
}

int32_t INT_PPT_CreatePresentation(std::wstring& out) {
    // The reason was already stored as the last error by INT_PPT_EnsureApp; only the answer text
    // has to be filled in here.
    if (INT_PPT_EnsureApp() == 0) {
        out = ErrorText(L"PowerPoint not available");
        return 0;
    }
    OfficeOp op;
    OfficeRef list = PresentationsCollection(op, out);
    if (!list) {
        return 0;
    }
    OfficeRef pres = INT_Office_CallObject(op, list.Get(), L"ADD", {OfficeArg::Int(-1)});  // with a window
    list.Reset();
    if (!pres) {
        return Fail(L"Failed to create new presentation", L"Failed to create presentation", out);
    }
    const std::wstring id = Register(op, pres, out);
    // Register has set both the last error and the answer text, so a bare 0 is enough.
    if (id.empty()) {
        return 0;
    }
    out = L"{ \"presentation_id\": " + INT_Office_Quote(id) + L", \"status\": \"created\", \"slides\": " +
          std::to_wstring(INT_PPT_SlideCount(pres.Get())) + L" }";
    MCP_Log(kLogInfo, L"PowerPoint: Created presentation " + id);
    return 1;
}

int32_t INT_PPT_OpenPresentation(const std::wstring& pathArg, std::wstring& out) {
    const std::wstring path = plain::Trim(pathArg);
    // The path is checked before INT_PPT_EnsureApp, so a missing or wrong path does not start
    // PowerPoint.
    if (path.empty()) {
        return Fail(L"File path is required", L"Missing file_path", out);
    }
    if (!INT_Office_FileExists(path)) {
        // Written out instead of calling Fail because this answer also carries the path.
        INT_Office_SetLastError(L"File not found: " + path);
        out = L"{ \"error\": \"File not found\", \"path\": " + INT_Office_Quote(path) + L" }";
        return 0;
    }
    if (INT_PPT_EnsureApp() == 0) {
        out = ErrorText(L"PowerPoint not available");
        return 0;
    }
    OfficeOp op;
    OfficeRef list = PresentationsCollection(op, out);
    if (!list) {
        return 0;
    }
    // FileName, ReadOnly, Untitled, WithWindow.
    OfficeRef pres = INT_Office_CallObject(
        op, list.Get(), L"OPEN", {OfficeArg::Text(path), OfficeArg::Int(0), OfficeArg::Int(0), OfficeArg::Int(-1)});
    list.Reset();
    if (!pres) {
        return Fail(L"Failed to open presentation: " + path, L"Failed to open presentation", out);
    }
    const std::wstring id = Register(op, pres, out);
    if (id.empty()) {
        return 0;
    }
    out = L"{ \"presentation_id\": " + INT_Office_Quote(id) + L", \"file\": " + INT_Office_Quote(path) +
          L", \"status\": \"opened\", \"slides\": " + std::to_wstring(INT_PPT_SlideCount(pres.Get())) + L" }";
    MCP_Log(kLogInfo, L"PowerPoint: Opened presentation " + id);
    return 1;
}

int32_t INT_PPT_AddSlide(const std::wstring& idArg,
                         int32_t layoutArg,
                         const std::wstring& positionArg,
                         std::wstring& out) {
    const std::wstring id = plain::Trim(idArg);
    const std::wstring pos = plain::Lower(plain::Trim(positionArg));
    // Only the lower bound is enforced. A layout of 0 or -4 becomes 1, and larger values go to
    // PowerPoint unchanged; if it returns no slide, the operation fails below.
    const int32_t layout = layoutArg < 1 ? 1 : layoutArg;
    OfficeOp op;
    // Unlike create and open, this does not start PowerPoint; it works with what is already
    // registered or active.
    OfficeRef pres = FindPresentation(op, id, out);
    if (!pres) {
        return 0;
    }
    OfficeRef slides = INT_Office_GetObject(op, pres.Get(), L"SLIDES");
    if (!slides) {
        return Fail(L"Failed to get Slides collection", L"Failed to access Slides", out);
    }
    const int32_t count = INT_Office_GetInt(op, slides.Get(), L"COUNT");
    // Slides count from 1, so count + 1 appends. With 5 slides, "3" inserts at 3 and "6" appends,
    // while "9", "0" and "abc" fall outside 1 to 6 and also append. The index reported in the
    // answer is the one used, not the one asked for.
    int32_t index = count + 1;
    if (!pos.empty() && pos != L"end") {
        const int32_t asked = LeadingNumber(pos);
        if (asked >= 1 && asked <= count + 1) {
            index = asked;
        }
    }
    OfficeRef slide = INT_Office_CallObject(op, slides.Get(), L"ADD", {OfficeArg::Int(index), OfficeArg::Int(layout)});
    slides.Reset();
    if (!slide) {
        return Fail(L"Failed to add slide", L"Failed to add slide", out);
    }
    slide.Reset();
    out = L"{ \"status\": \"slide_added\", \"slide_index\": " + std::to_wstring(index) + L", \"layout\": " +
          std::to_wstring(layout) + L", \"total_slides\": " + std::to_wstring(INT_PPT_SlideCount(pres.Get())) + L" }";
    MCP_Log(kLogInfo, L"PowerPoint: Added slide " + std::to_wstring(index) + L" to " + id);
    return 1;
}

int32_t INT_PPT_AddText(const std::wstring& idArg,
                        int32_t slideIndex,
                        const std::wstring& shapeArg,
                        const std::wstring& text,
                        std::wstring& out) {
    const std::wstring id = plain::Trim(idArg);
    std::wstring name = plain::Trim(shapeArg);
    // Covers direct callers and blank names; the tool handler supplies the same default when the
    // argument is absent.
    if (name.empty()) {
        name = L"Title";
    }
    OfficeOp op;
    OfficeRef pres = FindPresentation(op, id, out);
    if (!pres) {
        return 0;
    }
    OfficeRef slides = INT_Office_GetObject(op, pres.Get(), L"SLIDES");
    if (!slides) {
        return Fail(L"Failed to get Slides collection", L"Failed to access Slides", out);
    }
    // The index is not range-checked here. PowerPoint decides, and an index for which it returns
    // no slide is answered as "Slide not found".
    OfficeRef slide = INT_Office_CallObject(op, slides.Get(), L"ITEM", {OfficeArg::Int(slideIndex)});
    slides.Reset();
    if (!slide) {
        return Fail(L"Slide not found: " + std::to_wstring(slideIndex), L"Slide not found", out);
    }
    OfficeRef shapes = INT_Office_GetObject(op, slide.Get(), L"SHAPES");
    if (!shapes) {
        return Fail(L"Failed to get Shapes collection", L"Failed to access Shapes", out);
    }
    OfficeRef shape = FindShape(op, shapes.Get(), name);
    shapes.Reset();
    slide.Reset();
    if (!shape) {
        return Fail(L"Shape not found: " + name, L"Shape not found", out);
    }
    bool set = false;
    OfficeRef frame = INT_Office_GetObject(op, shape.Get(), L"TEXTFRAME");
    OfficeRef range = INT_Office_GetObject(op, frame.Get(), L"TEXTRANGE");
    if (frame && range) {
        // Assigning the range's text replaces what the shape held; nothing is appended.
        INT_Office_Put(op, range.Get(), L"TEXT", OfficeArg::Text(text));
        set = true;
    }
    if (!set) {
        return Fail(L"Failed to set text on shape", L"Failed to set text", out);
    }
    // The shape reported is the requested name, even when FindShape settled on an alias or on the
    // first shape with text. The length counts wchar_t units, so on Windows a character outside
    // the basic plane, such as an emoji, counts as 2.
    out = L"{ \"status\": \"text_added\", \"slide\": " + std::to_wstring(slideIndex) + L", \"shape\": " +
          INT_Office_Quote(name) + L", \"text_length\": " + std::to_wstring(text.size()) + L" }";
    MCP_Log(kLogDebug, L"PowerPoint: Added text to slide " + std::to_wstring(slideIndex));
    return 1;
}

int32_t INT_PPT_ExportPDF(const std::wstring& idArg, const std::wstring& pathArg, std::wstring& out) {
    const std::wstring id = plain::Trim(idArg);
    std::wstring path = plain::Trim(pathArg);
    // The tool handler rejects an empty output_path, so this default serves callers that do not
    // pass through that check.
    if (path.empty()) {
        path = L"presentation.pdf";
    }
    // The length test comes first because size() is unsigned and subtracting 4 from a shorter path
    // would wrap around. Case is ignored, so "a.PDF" is kept, while "deck.pptx" becomes
    // "deck.pptx.pdf".
    if (path.size() < 4 || plain::Upper(path.substr(path.size() - 4)) != L".PDF") {
        path += L".pdf";
    }
    // Looking up and exporting use separate operations, so exportOp.failed reflects only the
    // export and decides alone whether the SaveAs fallback runs.
    OfficeOp lookup;
    OfficeRef pres = FindPresentation(lookup, id, out);
    if (!pres) {
        return 0;
    }
    // Path, FixedFormatType (PDF), Intent (print).
    OfficeOp exportOp;
    INT_Office_Call(exportOp, pres.Get(), L"EXPORTASFIXEDFORMAT",
                    {OfficeArg::Text(path), OfficeArg::Int(2), OfficeArg::Int(2)});
    bool done = !exportOp.failed;
    if (!done) {
        OfficeOp saveOp;  // the export's failure does not count against this way
        INT_Office_Call(saveOp, pres.Get(), L"SAVEAS", {OfficeArg::Text(path), OfficeArg::Int(kPptSaveAsPdf)});
        done = !saveOp.failed;
    }
    if (!done) {
        return Fail(L"Failed to export PDF", L"Export failed", out);
    }
    out = L"{ \"status\": \"exported\", \"file\": " + INT_Office_Quote(path) + L", \"format\": \"PDF\" }";
    MCP_Log(kLogInfo, L"PowerPoint: Exported PDF to " + path);
    return 1;
}

int32_t INT_PPT_ClosePresentation(const std::wstring& idArg, int32_t saveChanges, std::wstring& out) {
    const std::wstring id = plain::Trim(idArg);
    OfficeOp op;
    // PowerPoint's Close never saves, so a close asked to keep the changes saves first; a save that fails leaves
    // the presentation open rather than dropping its changes.
    if (plain::Upper(id) == L"ALL") {
        if (saveChanges != 0) {
            // All saves come before the first close. If the third of four fails, the first two are
            // saved, but all four stay open and registered, and the call can be repeated.
            for (int32_t slot = 1; slot <= g_PptDocs.count; ++slot) {
                OfficeOp saveOp;
                INT_Office_Call(saveOp, g_PptDocs.documents[slot].Get(), L"SAVE");
                if (saveOp.failed) {
                    return Fail(L"Failed to save presentation: " + g_PptDocs.ids[slot], L"Save failed", out);
                }
            }
        }
        CloseRegistered(op);
        QuitWhenUnused(op);
        out = L"{ \"status\": \"all_closed\", \"count\": " + std::to_wstring(g_PptDocs.count) + L" }";
        MCP_Log(kLogInfo, L"PowerPoint: All presentations closed");
        return 1;
    }
    // The slot is kept alongside the reference because the registry entry has to be removed after
    // the close. A slot of 0 means the id is not registered, which leaves the active presentation
    // as the remaining way to find one.
    const int32_t slot = INT_DocReg_Find(g_PptDocs, id);
    OfficeRef pres = slot > 0 ? g_PptDocs.documents[slot].Share() : FindPresentation(op, id, out);
    if (!pres) {
        return 0;
    }
    if (saveChanges != 0) {
        // A fresh operation, so a failure noted while finding the presentation is not mistaken for
        // a failed save.
        OfficeOp saveOp;
        INT_Office_Call(saveOp, pres.Get(), L"SAVE");
        if (saveOp.failed) {
            return Fail(L"Failed to save presentation: " + id, L"Save failed", out);
        }
    }
    OfficeOp closeOp;
    INT_Office_Call(closeOp, pres.Get(), L"CLOSE");
    // Remembered here and reported only at the end, so the registry and PowerPoint itself are
    // tidied up whether or not the close worked.
    const bool closed = !closeOp.failed;
    pres.Reset();
    if (slot > 0) {
        INT_DocReg_Remove(g_PptDocs, slot);  // even when the close failed
    }
    // Checked after the removal, so closing the last registered presentation leads to the quit
    // test. If its close failed, PowerPoint should still count it as open and is then kept
    // running.
    if (g_PptDocs.count == 0) {
        QuitWhenUnused(op);
    }
    if (!closed) {
        return Fail(L"Close failed", L"Close failed", out);
    }
    // The remaining figure comes from the registry, so presentations the user opened directly in
    // PowerPoint are not included.
    out = L"{ \"status\": \"closed\", \"presentation_id\": " + INT_Office_Quote(id) + L", \"save_changes\": " +
          std::to_wstring(saveChanges) + L", \"remaining\": " + std::to_wstring(g_PptDocs.count) + L" }";
    MCP_Log(kLogInfo, L"PowerPoint: Closed presentation " + id);
    return 1;
}

// --- tool handlers

int32_t FM_Office_PPT_CreatePresentation(int32_t) {
    std::wstring out;
    const int32_t ok = INT_PPT_CreatePresentation(out);
    return INT_Office_Answer(L"Office::PPT_CreatePresentation", ok, out);
}

int32_t FM_Office_PPT_OpenPresentation(int32_t request) {
    const wchar_t* tool = L"Office::PPT_OpenPresentation";
    const std::wstring path = INT_Office_GetArgText(request, L"file_path", L"");
    if (path.empty()) {
        return INT_Office_MissingParam(tool, L"file_path");
    }
    std::wstring out;
    const int32_t ok = INT_PPT_OpenPresentation(path, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_PPT_AddSlide(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"presentation_id", L"");
    const int32_t layout = INT_Office_GetArgInt(request, L"layout", 1);
    const std::wstring position = INT_Office_GetArgText(request, L"position", L"end");
    std::wstring out;
    const int32_t ok = INT_PPT_AddSlide(id, layout, position, out);
    return INT_Office_Answer(L"Office::PPT_AddSlide", ok, out);
}

int32_t FM_Office_PPT_AddText(int32_t request) {
    const wchar_t* tool = L"Office::PPT_AddText";
    const std::wstring id = INT_Office_GetArgText(request, L"presentation_id", L"");
    const int32_t slideIndex = INT_Office_GetArgInt(request, L"slide_index", 1);
    const std::wstring shape = INT_Office_GetArgText(request, L"shape", L"Title");
    const std::wstring text = INT_Office_GetArgText(request, L"text", L"");
    // Empty text is refused here only; INT_PPT_AddText itself accepts it and would set the shape's
    // text to nothing.
    if (text.empty()) {
        return INT_Office_MissingParam(tool, L"text");
    }
    std::wstring out;
    const int32_t ok = INT_PPT_AddText(id, slideIndex, shape, text, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_PPT_ExportPDF(int32_t request) {
    const wchar_t* tool = L"Office::PPT_ExportPDF";
    const std::wstring id = INT_Office_GetArgText(request, L"presentation_id", L"");
    const std::wstring path = INT_Office_GetArgText(request, L"output_path", L"");
    if (path.empty()) {
        return INT_Office_MissingParam(tool, L"output_path");
    }
    std::wstring out;
    const int32_t ok = INT_PPT_ExportPDF(id, path, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_PPT_ClosePresentation(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"presentation_id", L"");
    // Saving is the default, so a caller who wants to discard changes must pass 0 explicitly; any
    // other value saves.
    const int32_t save = INT_Office_GetArgInt(request, L"save_changes", 1);
    std::wstring out;
    const int32_t ok = INT_PPT_ClosePresentation(id, save, out);
    return INT_Office_Answer(L"Office::PPT_ClosePresentation", ok, out);
}

// --- outward wrappers

int32_t PPT_CreatePresentation(std::wstring& out) {
    // The lambda captures the arguments by reference. That holds only because INT_Office_Sync
    // hands back the operation's result, so the lambda has finished before out and the other
    // arguments can go away. The same applies to the wrappers below.
    return INT_Office_Sync([&] { return INT_PPT_CreatePresentation(out); });
}

int32_t PPT_OpenPresentation(const std::wstring& path, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_PPT_OpenPresentation(path, out); });
}

int32_t PPT_AddSlide(const std::wstring& id, int32_t layout, const std::wstring& position, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_PPT_AddSlide(id, layout, position, out); });
}

int32_t PPT_AddText(const std::wstring& id,
                    int32_t slideIndex,
                    const std::wstring& shape,
                    const std::wstring& text,
                    std::wstring& out) {
    return INT_Office_Sync([&] { return INT_PPT_AddText(id, slideIndex, shape, text, out); });
}

int32_t PPT_ExportPDF(const std::wstring& id, const std::wstring& path, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_PPT_ExportPDF(id, path, out); });
}

// Callers on other threads need this form, since the close changes the registry and may drop the
// PowerPoint reference that the other operations rely on.
int32_t PPT_ClosePresentation(const std::wstring& id, int32_t saveChanges, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_PPT_ClosePresentation(id, saveChanges, out); });
}
