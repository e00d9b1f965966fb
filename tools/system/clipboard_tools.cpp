#include "core/plain_text.h"
#include "tools/system/clipboard_tools.h"

#include <windows.h>

#include <cstring>

#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "net/clipboard.h"
#include "server/tools_call.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tool_table.h"

namespace {

constexpr size_t kMaxClipboardTextUnits = 64u * 1024u * 1024u;  // longest clipboard text taken, in UTF-16 units

int32_t Respond(const char* status, const std::wstring& text) {
    return DEBUG_UTL_BuildClientResponse(status, text);
}

// FAILED with the disabled-category message, or 0 when the category is enabled.
int32_t DisabledAnswer(const char* tool) {
    if (MCP_GetCapability("ClipboardTools") != 0)
        return 0;
    return Respond("FAILED", L"Error: The '" + std::wstring(tool, tool + strlen(tool)) +
                                 L"' tool is disabled by the server configuration.");
}

}  // namespace

std::wstring INT_ClipboardGetText() {
    if (!OpenClipboard(nullptr))
        return std::wstring();
    std::wstring text;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data != nullptr) {
        const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data));
        if (p != nullptr) {
            size_t units = GlobalSize(data) / sizeof(wchar_t);
            if (units > kMaxClipboardTextUnits)
                units = kMaxClipboardTextUnits;
            size_t n = 0;
            while (n < units && p[n] != L'\0')
                ++n;
            text.assign(p, n);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool INT_ClipboardSetText(const std::wstring& text) {
    return HTP_SetClipboard(text);
}

std::string INT_ClipboardFormatName(uint32_t format) {
    switch (format) {
        case 1:
            return "CF_TEXT";
        case 2:
            return "CF_BITMAP";
        case 3:
            return "CF_METAFILEPICT";
        case 4:
            return "CF_SYLK";
        case 5:
            return "CF_DIF";
        case 6:
            return "CF_TIFF";
        case 7:
            return "CF_OEMTEXT";
        case 8:
            return "CF_DIB";
        case 9:
            return "CF_PALETTE";
        case 13:
            return "CF_UNICODETEXT";
        case 15:
            return "CF_HDROP";
        case 16:
            return "CF_LOCALE";
        case 17:
            return "CF_DIBV5";
        case 142:
            return "CF_DSPENHMETAFILE";
        default:
            return "FORMAT_" + std::to_string(format);
    }
}

namespace {

const ToolRow kRows[] = {
    {L"ClipboardTools::Read",
     L"Clipboard Read",
     L"Reads Unicode text from the system clipboard.",
     &FM_Clipboard_Read,
     {}},
    {L"ClipboardTools::Write",
     L"Clipboard Write",
     L"Writes Unicode text to the system clipboard. Accepts 'text' or legacy 'content'.",
     &FM_Clipboard_Write,
     {{L"text", L"string", 0, L"Text to write to the clipboard. If omitted, 'content' may be used instead."},
      {L"content", L"string", 0, L"Legacy alias for 'text'. Provide either 'text' or 'content'."}}},
    {L"ClipboardTools::Clear", L"Clear Clipboard", L"Clears the system clipboard.", &FM_Clipboard_Clear, {}},
    {L"ClipboardTools::GetFormats",
     L"Get Clipboard Formats",
     L"Returns a list of available formats currently on the clipboard.",
     &FM_Clipboard_GetFormats,
     {}},
};

const ToolTable kTable{"ClipboardTools", kRows, sizeof(kRows) / sizeof(kRows[0])};

}  // namespace

void INT_RegisterTools_Clipboard(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRows(tools, count, kTable);
}

const ToolTable& INT_ClipboardToolTable() {
    return kTable;
}

int32_t FM_Clipboard_Dispatcher(int32_t doc) {
    return MCP_DispatchToolRow(kTable, doc);
}

int32_t FM_Clipboard_Read(int32_t doc) {
    if (doc <= 0)
        return Respond("FAILED", L"Error: Invalid request document (hDoc=0).");
    if (const int32_t refused = DisabledAnswer("ClipboardTools::Read"))
        return refused;
    const int32_t result = Respond("COMPLETED", INT_ClipboardGetText());
    if (result <= 0)
        return Respond("FAILED", L"Internal Server Error: The JSON response builder failed.");
    return result;
}

int32_t FM_Clipboard_Write(int32_t doc) {
    if (doc <= 0)
        return Respond("FAILED", L"Error: Invalid request document (hDoc=0).");
    if (const int32_t refused = DisabledAnswer("ClipboardTools::Write"))
        return refused;
    const ToolArgs args(doc);
    std::wstring text;
    bool have = false;
    for (const char* name : {"text", "content"}) {
        if (args.ReadExact(name, text) == 1) {
            have = true;
            break;
        }
    }
    if (!have)
        return Respond("FAILED", L"Error: Missing required 'text' or 'content' argument for ClipboardTools::Write.");
    if (!INT_ClipboardSetText(text))
        return Respond("FAILED", L"Error: The clipboard could not be written (another program holds it open).");
    const int32_t result = Respond("COMPLETED", L"Clipboard content updated successfully.");
    if (result <= 0)
        return Respond("FAILED", L"Internal Server Error: The JSON response builder failed.");
    return result;
}

int32_t FM_Clipboard_Clear(int32_t /*doc*/) {
    if (const int32_t refused = DisabledAnswer("ClipboardTools::Clear"))
        return refused;
    if (!OpenClipboard(nullptr))
        return Respond("ERROR", L"Failed to open clipboard");
    const BOOL emptied = EmptyClipboard();
    CloseClipboard();
    return emptied ? Respond("COMPLETED", L"{}") : Respond("ERROR", L"Failed to clear clipboard");
}

int32_t FM_Clipboard_GetFormats(int32_t doc) {
    if (doc <= 0)
        return Respond("ERROR", L"Invalid request document");
    if (!OpenClipboard(nullptr))
        return Respond("ERROR", L"Failed to open clipboard");
    const ToolPayload payload;
    if (!payload || W_JSON_EnsureArrayByPath(payload.doc(), L"formats") != 0) {
        CloseClipboard();
        return Respond("ERROR", L"Failed to build clipboard format payload");
    }
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        const std::string name = INT_ClipboardFormatName(format);
        W_JSON_ArrayAppendString(payload.doc(), L"formats", std::wstring(name.begin(), name.end()));
    }
    CloseClipboard();
    std::wstring text = payload.Serialize(true);
    if (text.empty())
        text = L"{}";
    return Respond("COMPLETED", text);
}
