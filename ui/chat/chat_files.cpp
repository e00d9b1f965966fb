// Import, export, the attachment and the thinking viewer. State: g_attachment (one pending attachment), the text
// the open viewer shows and the viewer seam; window thread only.
#include "ui/chat/chat_files.h"

#include "core/log.h"
#include "core/plain_text.h"
#include "net/clipboard.h"
#include "tools/computer_use/cu_image.h"
#include "ui/arena/arena_rules.h"
#include "ui/chat/chat_cards.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_dialog_template.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_transcript.h"
#include "ui/chat/chat_window.h"

namespace {

constexpr size_t kPathBytes = 512;
constexpr size_t kFileNameBytes = 128;
const char* const kCaption = "Chat-Window";
const char* const kAttachError = "Attach Error";

LMChat_Attachment g_attachment;
LMChat_ThinkingViewerFn g_viewer = nullptr;
std::wstring g_viewerText;

std::string INT_FileName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void INT_Error(HWND window, const std::string& text, const char* caption) {
    MCP_Log(kLogWarn, "LMChat_Files: " + text);
    LMChat_ShowMessageBox(window, text, caption, MB_OK | MB_ICONERROR);
}

void INT_RealViewer(HWND owner, const std::string& title, const std::string& text) {
    const DWORD editStyle =
        ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP | WS_BORDER;
    const std::vector<WORD> tpl = LMChat_BuildDialogTemplate(
        plain::Wide(title), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 280, 180,
        {{kLMChatThinkingText, L"EDIT", L"", editStyle, 8, 8, 256, 134},
         {kLMChatThinkingCopy, L"BUTTON", L"Copy", WS_TABSTOP, 140, 150, 60, 14},
         {kLMChatThinkingClose, L"BUTTON", L"Close", WS_TABSTOP | BS_DEFPUSHBUTTON, 206, 150, 60, 14}});
    g_viewerText = LMChat_EditBoxText(text);
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tpl.data()), owner,
                            &LMChat_ThinkingViewProc, reinterpret_cast<LPARAM>(owner));
    g_viewerText.clear();
}

}  // namespace

const LMChat_Attachment& LMChat_CurrentAttachment() {
    return g_attachment;
}

bool LMChat_AttachmentActive() {
    return g_attachment.active != 0;
}

bool LMChat_ImageAttached() {
    return g_attachment.active != 0 && g_attachment.isImage != 0;
}

bool LMChat_IsImageFile(const std::string& path) {
    const std::string ext = plain::LowerExtension(plain::Trim(path));
    for (const char* image : {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".webp", ".tiff", ".tif"}) {
        if (ext == image) {
            return true;
        }
    }
    return false;
}

void LMChat_ImportText(HWND window) {
    const std::string path = DialogForm_BrowseTextFile(window, 0, "Import Text", "chat_window_input.txt");
    if (plain::Trim(path).empty()) {
        return;
    }
    std::string text;
    if (!LMChat_ReadTextFile(path, text)) {
        INT_Error(window, "Import failed.", kCaption);
        return;
    }
    LMChat_SetCtlText(window, kLMChatInput, LMChat_CutText(text, kLMChatUserTextBytes));
    LMChat_FocusInput(window);
}

void LMChat_ExportConversation(HWND window) {
    const std::string path = DialogForm_BrowseTextFile(window, 1, "Export Conversation", "chat_window_export.txt");
    if (plain::Trim(path).empty()) {
        return;
    }
    std::string text = LMChat_BuildTranscript();
    if (text.empty()) {
        text = plain::Trim(LMChat_GetCtlText(window, kLMChatInput));
    }
    if (!LMChat_WriteTextFile(path, text)) {
        INT_Error(window, "Export failed.", kCaption);
    }
}

void LMChat_AttachFile(HWND window) {
    LMChat_ClearAttachment(window);
    const std::string path = plain::Trim(DialogForm_BrowseTextFile(window, 0, "Attach File (Image for Vision)", ""));
    if (path.empty()) {
        return;
    }
    if (!LMChat_FileExists(path)) {
        INT_Error(window, "File not found: " + path, kAttachError);
        return;
    }
    LMChat_Attachment next;
    next.fileSize = LMChat_FileSize(path);
    if (LMChat_IsImageFile(path)) {
        const std::string ext = plain::LowerExtension(path);
        if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") {
            std::string png;
            if (CU_ConvertImageToTempPng(path, png) == 0 || png.empty()) {
                INT_Error(window,
                          "Could not convert image to PNG format.\r\nSupported formats: PNG, JPG, BMP, GIF, WEBP, TIFF",
                          kAttachError);
                return;
            }
            next.pngPath = png;
        }
        next.isImage = 1;
    }
    next.active = 1;
    next.filePath = LMChat_CutText(path, kPathBytes);
    next.fileName = LMChat_CutText(INT_FileName(path), kFileNameBytes);
    g_attachment = next;
    LMChat_RefreshAttachmentLabel(window);
    if (next.isImage == 0) {
        LMChat_InsertAtCaret(window, "[Attachment: " + next.fileName + "] ");
    }
    LMChat_FocusInput(window);
}

// The chosen file itself is never touched; only the temporary PNG goes.
void LMChat_ClearAttachment(HWND window) {
    if (!g_attachment.pngPath.empty() && LMChat_FileExists(g_attachment.pngPath)) {
        if (DeleteFileW(plain::Wide(g_attachment.pngPath).c_str()) == FALSE) {
            MCP_Log(kLogWarn, "LMChat_ClearAttachment: could not delete " + g_attachment.pngPath);
        }
    }
    g_attachment = LMChat_Attachment{};
    LMChat_RefreshAttachmentLabel(window);
}

std::string LMChat_AttachmentLabel() {
    if (g_attachment.active == 0) {
        return "";
    }
    return (g_attachment.isImage != 0 ? "IMG: " : "FILE: ") + plain::Trim(g_attachment.fileName);
}

void LMChat_RefreshAttachmentLabel(HWND window) {
    const HWND label = window != nullptr ? GetDlgItem(window, kLMChatAttachLabel) : nullptr;
    if (label == nullptr) {
        return;
    }
    LMChat_SetCtlText(window, kLMChatAttachLabel, LMChat_AttachmentLabel());
    ShowWindow(label, g_attachment.active != 0 ? SW_SHOW : SW_HIDE);
    LMChat_Layout(window);
    if (LMChat_GetGenerationStatus() == kLMChatIdle) {
        LMChat_UpdateIQStatus(window);
    }
    LMChat_Redraw(window);
}

void LMChat_SetThinkingViewer(LMChat_ThinkingViewerFn fn) {
    g_viewer = fn;
}

void LMChat_ShowThinking(HWND window, int32_t nodeId) {
    const LMChat_MessageNode* node = LMChat_Node(nodeId);
    if (node == nullptr) {
        return;
    }
    const std::string thinking = plain::Trim(node->thinking);
    if (thinking.empty()) {
        LMChat_ShowMessageBox(window, "No thinking content for this message.", kCaption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    LMChat_ShowThinkingViewer(window, "Thinking - Message #" + std::to_string(nodeId), thinking);
}

void LMChat_ShowThinkingViewer(HWND owner, const std::string& title, const std::string& text) {
    (g_viewer != nullptr ? g_viewer : &INT_RealViewer)(owner, title, text);
}

INT_PTR CALLBACK LMChat_ThinkingViewProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemTextW(dialog, kLMChatThinkingText, g_viewerText.c_str());
            LMChat_CenterDialog(dialog, reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_COMMAND:
            if (HIWORD(wParam) != 0) {
                return FALSE;
            }
            if (LOWORD(wParam) == kLMChatThinkingCopy) {
                HTP_SetClipboardUtf8(LMChat_WindowText(GetDlgItem(dialog, kLMChatThinkingText)));
                return TRUE;
            }
            if (LOWORD(wParam) == kLMChatThinkingClose || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
    }
}
