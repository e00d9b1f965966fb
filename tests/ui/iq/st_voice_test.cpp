// Spoken prompts: the model choice, the recording file's name, the upload limit at its edge, and the job's end
// when the window that asked is gone. The recorder and the upload go through their seams.
#include "ui/iq/st_voice.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

#include "core/plain_text.h"
#include "tests/ui/iq/st_fixture.h"
#include "tools/system/memory_store.h"
#include "ui/iq/st_page.h"

namespace {

// Follows a spoken prompt from the recording through the upload to its result, with fakes that
// leave their evidence in globals: the recorder makes a file of g_size bytes, the uploader notes
// the model and counts its calls, and message boxes are collected instead of shown.
// TranscribePrompt returns before the job is over, so a case has to wait with WaitIdle or poll
// INT_ST_TakeTranscription before it reads what the worker left. The fixture sets the host window
// to null, so a job has no window to report to unless a case supplies one.
std::wstring g_path;
uint64_t g_size = 0;
// Atomic because the worker raises it while the test's thread may read it.
std::atomic<int> g_uploads{0};
std::string g_model;
std::vector<std::string> g_boxes;

int32_t SizedRecorder(HWND, const std::wstring& path) {
    g_path = path;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    LARGE_INTEGER at;
    // Moving the file pointer and setting the end there gives the file its size without writing
    // any data, which keeps the case at the upload limit quick.
    at.QuadPart = static_cast<LONGLONG>(g_size);
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    // The file was opened without sharing, so it must be closed before returning or the code under
    // test could neither read nor delete it.
    CloseHandle(file);
    return 1;
}

// Ends with an error and no transcript, which is enough here: these cases look at the job's
// course, not at its text. The model is stored before the count goes up.
void CountingUploader(const std::wstring&, const std::string& model, STTranscription& out) {
    g_model = model;
    ++g_uploads;
    out.error = "OpenAI API key missing. Configure OpenAI first.";
}

// Returns IDOK at once, so no modal box stops the test.
int Box(HWND, const std::wstring& text, const std::wstring&, UINT) {
    g_boxes.push_back(plain::Utf8(text));
    return IDOK;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class Voice : public stfix::MemoryTest {
  protected:
    void SetUp() override {
        MemoryTest::SetUp();
        INT_ST_SetRecorder(&SizedRecorder);
        INT_ST_SetUploader(&CountingUploader);
        INT_ST_SetMessageBox(&Box);
        g_boxes.clear();
        g_uploads = 0;
        // The host window is global and may belong to someone else, so it is kept here and put
        // back in TearDown.
        host_ = INT_ST_HostWindow;
        INT_ST_HostWindow = nullptr;
    }
    void TearDown() override {
        // A job still running would go on using the fakes, so it has to end before they are taken
        // out.
        WaitIdle();
        INT_ST_HostWindow = host_;
        INT_ST_SetRecorder(nullptr);
        INT_ST_SetUploader(nullptr);
        INT_ST_SetMessageBox(nullptr);
        MemoryTest::TearDown();
    }
    // Looks up to 400 times with 5 ms between, about two seconds, and dispatches messages
    // meanwhile so that a posted completion reaches its window. Running out of time is not
    // reported here; the caller's own checks show it.
    static void WaitIdle() {
        for (int i = 0; i < 400 && INT_ST_TranscriptionRunning(); ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&msg);
            }
            Sleep(5);
        }
    }
    HWND host_ = nullptr;
};

TEST(VoicePieces, ModelChoiceAndRecordingName) {
    struct Case {
        const char* box;
        const char* model;
    };
    // A known model is matched after trimming and in lower case. Both "gpt-4o", which is not in
    // the speech-to-text list, and an empty box fall to the same default.
    for (const Case c : {Case{"whisper-1", "whisper-1"}, Case{" GPT-4o-Transcribe ", "gpt-4o-transcribe"},
                         Case{"gpt-4o", "gpt-4o-mini-transcribe"}, Case{"", "gpt-4o-mini-transcribe"}}) {
        EXPECT_EQ(INT_ST_ChooseSttModel(c.box), c.model) << c.box;
    }
    const std::wstring path = INT_ST_TranscribeTempPath();
    const size_t slash = path.find_last_of(L'\\');
    ASSERT_NE(slash, std::wstring::npos);
    const std::wstring name = path.substr(slash + 1);
    // iq_transcribe_MM-DD-YYYY_HHMMSS.wav
    ASSERT_EQ(name.size(), std::wstring(L"iq_transcribe_12-14-2026_093512.wav").size()) << plain::Utf8(name);
    EXPECT_EQ(name.rfind(L"iq_transcribe_", 0), 0u);
    // The prefix takes places 0 to 13 and the month 14 and 15, so the first dash is at 16; the ten
    // characters of the date end at 23, which puts the underscore at 24.
    EXPECT_EQ(name[16], L'-');
    EXPECT_EQ(name[24], L'_');
    EXPECT_EQ(name.substr(name.size() - 4), L".wav");
}

TEST_F(Voice, UploadLimitIsInclusiveAndTheModelIsStored) {
    // One byte over the limit. The 25165825 in the message is 24 * 1024 * 1024 + 1, so the limit
    // itself is 25165824. The refusal comes before any job is started.
    g_size = kSTMaxUploadBytes + 1;
    EXPECT_EQ(TranscribePrompt(nullptr), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("Recording file is too large for upload (25165825 bytes).", 0), 0u) << g_boxes[0];
    EXPECT_FALSE(Exists(g_path)) << "the refused file is deleted";
    EXPECT_FALSE(INT_ST_TranscriptionRunning());

    // Exactly at the limit the upload goes ahead, and the count of 1 afterwards also proves that
    // the refused file was never uploaded.
    g_size = kSTMaxUploadBytes;
    EXPECT_EQ(TranscribePrompt(nullptr), 1);
    WaitIdle();
    EXPECT_EQ(g_uploads.load(), 1);
    EXPECT_EQ(g_model, "gpt-4o-mini-transcribe");  // no model box at all
    EXPECT_EQ(MCP_MemoryRecall("IQ_STT_Model"), L"gpt-4o-mini-transcribe");
}

TEST_F(Voice, AJobWithNoWindowToTellEndsOnItsWorker) {
    g_size = 16;
    // Neither a caller nor a host window exists, so the worker itself has to drop the result,
    // delete the recording and clear the busy flag; nothing may be left to take afterwards.
    ASSERT_EQ(TranscribePrompt(nullptr), 1);
    WaitIdle();
    EXPECT_FALSE(INT_ST_TranscriptionRunning());
    EXPECT_EQ(INT_ST_BusyTranscribe, 0);
    EXPECT_FALSE(Exists(g_path));
    STTranscription none;
    EXPECT_FALSE(INT_ST_TakeTranscription(nullptr, none));
}

TEST_F(Voice, TheHostWindowTakesAResultWhoseWindowWentAway) {
    g_size = 16;
    const HWND caller = CreateWindowExW(0, L"STATIC", L"caller", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    const HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    INT_ST_HostWindow = host;
    ASSERT_EQ(TranscribePrompt(caller), 1);
    // The job must let go of the caller before that window is destroyed; from then on the result
    // belongs to the host.
    INT_ST_ForgetTranscriptionWindow(caller);
    DestroyWindow(caller);
    STTranscription result;
    bool taken = false;
    // The host is a plain STATIC window that handles no completion message, so the test asks for
    // the result directly. The call returns false until the worker is done, and a successful one
    // also ends the job, as the check after the loop shows.
    for (int i = 0; i < 400 && !taken; ++i) {
        taken = INT_ST_TakeTranscription(host, result);
        Sleep(5);
    }
    ASSERT_TRUE(taken);
    EXPECT_EQ(result.error, "OpenAI API key missing. Configure OpenAI first.");
    EXPECT_FALSE(INT_ST_TranscriptionRunning());
    DestroyWindow(host);
}

}  // namespace
