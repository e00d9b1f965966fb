// Recording stand-ins for the chat window's other parts and a fixture that installs them, resets the module and
// answers the question boxes. Window thread only, like the module.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_window.h"

namespace chatfix {

// Replaces the chat window's surroundings with functions that log each action into one shared
// recorder and answer queries from its fields. A test sets those fields, drives the module, then
// reads the calls and box captions back. ChatTest renews the recorder and installs the hooks
// before the module starts, so no state passes from one test to the next through it.
struct Recorder {
    std::vector<std::string> calls;  // "name:arg" of every hook call, in order
    std::vector<std::wstring> boxCaptions;
    int boxAnswer = IDYES;
    bool jobActive = false;
    bool primaryLocal = true;
    bool attachment = false;
    int32_t cardPitch = 120;

    // Compares the whole entry, argument included: after editMode:7 was noted, asking for editMode
    // finds nothing.
    bool Called(const std::string& call) const {
        for (const std::string& c : calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }
};

inline Recorder g_rec;

inline void Note(const std::string& call) {
    g_rec.calls.push_back(call);
}

// The query hooks read g_rec when they are called, so a test may change an answer after SetUp has
// installed them.
inline LMChat_PartHooks RecordingHooks() {
    LMChat_PartHooks h;
    h.rebuildMessageList = [](HWND) { Note("rebuild"); };
    h.markChanged = [](HWND) { Note("markChanged"); };
    h.enterInsertMode = [](HWND, int32_t id) { Note("insertMode:" + std::to_string(id)); };
    h.enterEditMode = [](HWND, int32_t id) { Note("editMode:" + std::to_string(id)); };
    h.cancelEdit = [](HWND) {
        Note("cancelEdit");
        // The one action hook that also changes module state: it resets the edit state, so code
        // running after the cancel sees no edit in progress.
        LMChat_Edit() = LMChat_EditState{};
    };
    h.send = [](HWND) { Note("send"); };
    h.jobActive = [] { return g_rec.jobActive; };
    h.primaryIsLocal = [] { return g_rec.primaryLocal; };
    h.attachmentActive = [] { return g_rec.attachment; };
    h.cardPitch = [] { return g_rec.cardPitch; };
    h.scrollListBy = [](HWND, int32_t delta) { Note("scrollBy:" + std::to_string(delta)); };
    h.currentModels = [] { return LMChat_CurrentModels{"local", "openai", "qwen-7b", "gpt-4o"}; };
    h.deleteAutosaveFiles = [] { Note("deleteAutosave"); };
    h.showThinking = [](HWND, int32_t id) { Note("thinking:" + std::to_string(id)); };
    return h;
}

// Keeps only the caption and answers without opening a window, which would block the test run.
inline int RecordBox(HWND, const wchar_t*, const wchar_t* caption, UINT) {
    g_rec.boxCaptions.push_back(caption);
    return g_rec.boxAnswer;
}

class ChatTest : public testing::Test {
  protected:
    void SetUp() override {
        g_rec = Recorder{};
        // Hooks and box go in before LMChat_InitModule so that anything it triggers is already
        // recorded.
        LMChat_SetPartHooks(RecordingHooks());
        LMChat_SetMessageBox(&RecordBox);
        LMChat_InitModule();
    }
    void TearDown() override {
        LMChat_Cleanup();
        LMChat_SetMessageBox(nullptr);
        LMChat_SetPartHooks(LMChat_PartHooks{});
    }
};

// The ids of the conversation in list order.
inline std::vector<int32_t> Order() {
    std::vector<int32_t> ids;
    // Id 0 ends the list. The size bound stops a list that loops back on itself at kLMChatMaxNodes
    // + 1 ids, so a broken link gives a wrong result instead of an endless loop.
    for (int32_t id = LMChat_ConversationState().firstId; id != 0 && ids.size() <= kLMChatMaxNodes;
         id = LMChat_Node(id)->nextId) {
        ids.push_back(id);
    }
    return ids;
}

}  // namespace chatfix
