// Spoken output of the dialog arena: the voice lists of the speaker and the three slots, the speech ring that the
// arena window's thread fills and one speech worker empties, the choice and cleaning of the spoken text, the MP3
// files of the text-to-speech client and their playback through MCI. The worker never touches a window control: it
// posts talk states to the arena window (kDialogMsgTalkState), whose procedure hands them to
// DialogForm_OnTalkStateMessage. Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- controls and messages of the arena window
constexpr int32_t kDialogSpeakerVoiceList = 2069;
constexpr int32_t kDialogSlotVoiceLists[3] = {2060, 2061, 2062};  // slots A, B, C
constexpr int32_t kDialogSlotVoiceBoxes[3] = {2057, 2058, 2059};  // the slots' Voice check boxes
// Posted by the speech worker: wParam the slot 1..3, lParam its talk state (0 idle, 1 waiting, 2 speaking).
constexpr UINT kDialogMsgTalkState = WM_APP + 0x2A8;
constexpr int32_t kDialogSpeechRingSize = 64;
constexpr int32_t kDialogSpeechChunkChars = 900;

// --- links to the arena window; set once at start-up
struct DialogSpeechHooks {
    // Shows a slot's talk state (DialogForm_SetTalkState); called on the window's thread only. Null: not shown.
    void (*setTalkState)(HWND window, int32_t slot, int32_t state) = nullptr;
    // The OpenAI key for spoken output (DialogForm_GetSpeechKey); called on the speech worker. Null: no key.
    std::string (*speechKey)() = nullptr;
    // True while the discussion's stop request is set; read by the speech worker. Null: never.
    bool (*stopRequested)() = nullptr;
};
void DialogForm_SetSpeechHooks(const DialogSpeechHooks& hooks);

// --- voices
// A voice list text holds each member between two "|" ("|alloy||echo|"); membership ignores case.
bool DialogForm_VoiceListHas(const std::string& list, const std::string& name);
void DialogForm_VoiceListAdd(std::string& list, const std::string& name);
std::string DialogForm_FirstFreeVoice(const std::string& list);  // "alloy" when all six are taken
void AddVoices(HWND window, int32_t listId);  // the six voices, the first selected; a missing list is skipped
// Speaker, A, B, C visited in order (the preferred list first); a list whose voice is empty or taken gets the
// first free one.
void DialogForm_AssignDistinctVoices(HWND window, int32_t preferredListId);
// The window's creation: the four lists filled, then Speaker "alloy", A "echo", B "fable", C "onyx", distinct.
void DialogForm_InitVoices(HWND window);

// --- the speech ring (every access under the ring's critical section)
void DialogForm_SpeechLockInit();
// Deletes the ring's lock when no speech worker can touch it any more (true); while one still runs the lock is
// kept for it, and a later call deletes it. The window calls it when it is destroyed, after DialogForm_StopSpeech.
bool DialogForm_SpeechLockFree();
void DialogForm_SpeechQueueReset();  // counters to the start, the speech stop flag cleared
void DialogForm_SpeechQueueClear();  // counters to the start, every entry blanked
int32_t DialogForm_SpeechEnqueue(int32_t slot, const std::string& voice, const std::string& text);  // 1, or 0
int32_t DialogForm_SpeechDequeue(int32_t& slot, std::string& voice, std::string& text);             // 1, or 0

// --- what is spoken (window thread)
// Queues the spoken part of a transcript line ("<name> says: <text>") of a slot 1..3 whose Voice box is checked.
void DialogForm_SpeakModelLine(HWND window, int32_t slot, const std::string& line);
// The part of a reply worth speaking: thinking split off, markdown marks removed, the text after the last answer
// label, or after the last blank line of a leading reasoning section.
std::string DialogForm_SpokenPart(const std::string& reply);
std::string DialogForm_CleanForSpeech(const std::string& text);
// Cuts the next piece of at most maxChars characters (900 when not positive, at least 240) off the text.
std::string DialogForm_NextSpeechChunk(std::string& text, int32_t maxChars);

// --- files and playback
std::wstring DialogForm_SpeechFileName(const SYSTEMTIME& localTime);  // "DialogVoice_12-14-2026_090507.mp3"
std::wstring DialogForm_SpeechFilePath();  // in "Captures" of the program folder, created when missing
// Seam for the MCI string interface: the error code of the command, its reply text in `reply`. nullptr restores
// mciSendStringW.
using DialogMciSendFn = uint32_t (*)(const std::wstring& command, std::wstring& reply, uint32_t replyChars);
void DialogForm_SetMciSender(DialogMciSendFn fn);
uint32_t DialogForm_MciCommand(const std::wstring& command);    // the MCI error code, 0 on success
std::wstring DialogForm_MciQuery(const std::wstring& command);  // the trimmed reply, empty on any error
// Plays the MP3 file to its end (or a stop request) through the alias "dialog_tts"; blocks the calling thread.
void DialogForm_PlayMp3(HWND window, const std::wstring& path);

// --- the speech worker
void DialogForm_StartSpeech(HWND window);  // nothing while a worker runs
void DialogForm_StopSpeech(bool clearQueue);
DWORD WINAPI DialogForm_SpeechThread(LPVOID start);
// The arena window's handler of kDialogMsgTalkState.
void DialogForm_OnTalkStateMessage(HWND window, WPARAM wParam, LPARAM lParam);
