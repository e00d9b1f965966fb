// The chat window's files: import of a text file into the input box, export of the conversation, the one pending
// attachment (an image for a vision model, or another file that reaches the request as a marker text), and the
// modal viewer of a turn's thinking text. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kLMChatThinkingText = 7191;
constexpr int32_t kLMChatThinkingCopy = 7192;
constexpr int32_t kLMChatThinkingClose = 7193;

struct LMChat_Attachment {
    int32_t active = 0;
    std::string filePath;  // UTF-8, cut to 512 bytes
    std::string fileName;  // with extension, cut to 128 bytes
    int32_t isImage = 0;
    int64_t fileSize = 0;
    std::string pngPath;  // a temporary PNG made from an image that is neither PNG nor JPEG
};
const LMChat_Attachment& LMChat_CurrentAttachment();
bool LMChat_AttachmentActive();
bool LMChat_ImageAttached();

bool LMChat_IsImageFile(const std::string& path);
void LMChat_ImportText(HWND window);
void LMChat_ExportConversation(HWND window);
void LMChat_AttachFile(HWND window);
void LMChat_ClearAttachment(HWND window);
void LMChat_RefreshAttachmentLabel(HWND window);
std::string LMChat_AttachmentLabel();  // "IMG: name", "FILE: name" or empty

void LMChat_ShowThinking(HWND window, int32_t nodeId);
void LMChat_ShowThinkingViewer(HWND owner, const std::string& title, const std::string& text);
INT_PTR CALLBACK LMChat_ThinkingViewProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Seam for the modal viewer (tests record the title and text); null: the real dialog.
using LMChat_ThinkingViewerFn = void (*)(HWND owner, const std::string& title, const std::string& text);
void LMChat_SetThinkingViewer(LMChat_ThinkingViewerFn fn);
