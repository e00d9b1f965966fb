// Spoken output of the arena: the speech ring, the spoken text, the voice lists on a small window holding the
// controls they read, and the speech worker speaking through the fake OpenAI service (which answers speech requests
// as the service does, with MP3 bytes naming model, voice and input) and playing through a recording MCI seam.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ai/providers/openai_fixture.h"
#include "config/config_file.h"
#include "core/plain_text.h"
#include "net/loopback.h"
#include "ui/arena/arena_speech.h"

namespace {

constexpr int32_t kSlotA = 1;

// --- the MCI seam: every command recorded; "status" answers "playing" while g_playing holds

std::mutex g_mciLock;
std::vector<std::wstring> g_mci;  // guarded by g_mciLock
// Atomic because the tests set it on their own thread while the worker reads it through RecordMci.
// While it is true, a playing piece does not end by itself.
std::atomic<bool> g_playing{false};
// The result of every "open" command. Zero lets playback go on, and any other value stands for an
// MCI error code.
std::atomic<uint32_t> g_openRc{0};
// Must be set before the worker that will meet it starts, and closed only once no worker can still
// be waiting on it.
HANDLE g_playGate = nullptr;  // when set, "play" waits for it

uint32_t RecordMci(const std::wstring& command, std::wstring& reply, uint32_t) {
    {
        // The lock covers only the recording. Holding it through the gate wait below would block
        // Mci() on the test thread, and the tests could not see that "play" had been reached.
        std::lock_guard<std::mutex> lock(g_mciLock);
        g_mci.push_back(command);
    }
    // The command is already in the list when the wait begins, so a count of one "play" proves the
    // worker has arrived here. The 20 s limit keeps a failed test from hanging its worker for
    // good.
    if (command.rfind(L"play ", 0) == 0 && g_playGate != nullptr)
        WaitForSingleObject(g_playGate, 20000);
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test.
    if (command.rfind(L"open ", 0) == 0)
        return g_openRc.load();
    if (command.rfind(L"status ", 0) == 0)
        reply = g_playing.load() ? L"playing" : L"stopped";
    return 0;
}

// Returns a copy, so callers can index and loop over it without the lock while a worker goes on
// recording.
std::vector<std::wstring> Mci() {
    std::lock_guard<std::mutex> lock(g_mciLock);
    return g_mci;
}

// Callers end the prefix with a blank, as in L"play ", so that only the whole command word
// matches.
size_t CountMci(const std::wstring& prefix) {
    size_t n = 0;
    for (const std::wstring& c : Mci())
        n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// --- the window's talk states, as the arena window shows them

struct TalkState {
    int32_t slot;
    int32_t state;
    // The thread that painted the state. TalkA compares it with the window's thread to catch a
    // worker calling the hook directly.
    DWORD thread;
};
std::vector<TalkState> g_talk;  // written on the test's own thread only
std::string g_speechKey;
// Stands for the stop of the whole discussion, which the worker asks about through StopRequested.
// It is separate from DialogForm_StopSpeech, so a test can use either one alone.
std::atomic<bool> g_discussionStop{false};

void ShowTalkState(HWND, int32_t slot, int32_t state) {
    g_talk.push_back({slot, state, GetCurrentThreadId()});
}
std::string SpeechKey() {
    return g_speechKey;
}
bool StopRequested() {
    return g_discussionStop.load();
}

LRESULT CALLBACK ArenaTestProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    // The worker reaches the window through this message. Handling it here runs ShowTalkState on
    // the thread that owns the window, which is why g_talk needs no lock.
    if (msg == kDialogMsgTalkState) {
        DialogForm_OnTalkStateMessage(window, wp, lp);
        return 0;
    }
    return DefWindowProcW(window, msg, wp, lp);
}

// A window holding the controls spoken output reads: the four voice lists and the three Voice boxes.
HWND MakeArenaWindow() {
    // A window class can be registered only once per process under a given name, while the fixture
    // makes a new window for each test.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &ArenaTestProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ArenaSpeechTest";
        registered = RegisterClassW(&wc) != 0;
    }
    const HWND window = CreateWindowExW(0, L"ArenaSpeechTest", L"arena", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    int32_t y = 0;
    for (int32_t id :
         {kDialogSpeakerVoiceList, kDialogSlotVoiceLists[0], kDialogSlotVoiceLists[1], kDialogSlotVoiceLists[2]}) {
        // For a drop-down list the height of 200 includes the opened list. The control id travels
        // in the menu argument, as Win32 requires for child windows, and GetDlgItem finds the
        // control by it.
        CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, y, 120, 200, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        y += 30;
    }
    for (int32_t id : kDialogSlotVoiceBoxes) {
        CreateWindowExW(0, L"BUTTON", L"Voice", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 150, y, 80, 20, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        y += 30;
    }
    return window;
}

std::wstring SelectedText(HWND window, int32_t id) {
    wchar_t text[64] = {};
    const HWND list = GetDlgItem(window, id);
    // With nothing selected, CB_GETCURSEL gives CB_ERR, the text request fails and the zeroed
    // buffer yields an empty string.
    SendMessageW(list, CB_GETLBTEXT, SendMessageW(list, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
    return text;
}

void Select(HWND window, int32_t id, const wchar_t* voice) {
    const HWND list = GetDlgItem(window, id);
    // The -1 starts the search at the top of the list. CB_SETCURSEL sends no selection-change
    // notice, so tests that stand in for the user call DialogForm_AssignDistinctVoices themselves.
    SendMessageW(list, CB_SETCURSEL, SendMessageW(list, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(voice)), 0);
}

// Dispatches the test thread's messages until the condition holds or 20 s have passed.
template <typename Pred>
bool PumpUntil(Pred done) {
    // The unsigned difference of two tick counts stays right even when the counter wraps round to
    // zero between them.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 20000)
            return false;
        MSG msg;
        // Emptying the queue on each pass lets posted talk states reach ArenaTestProc. A plain
        // Sleep would leave them undelivered, and conditions on TalkA() would never hold.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }
    return true;
}

// Shared through a static because the program folder source is a plain function pointer and cannot
// capture the fixture.
std::wstring& Folder() {
    static std::wstring folder;
    return folder;
}
std::wstring ScratchProgramFolder() {
    return Folder() + L"\\";
}

// Sets up the fake service, a scratch program folder, the hooks and a window with only Voice A
// checked. TearDown undoes this only after the worker has had its chance to end.
class ArenaSpeech : public aiufix::FakeServiceTest {
  protected:
    void SetUp() override {
        FakeServiceTest::SetUp();
        aiufix::PointMediaAtFake(fake());
        Folder() = testenv::MakeScratchDir(L"arena_speech");
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
        g_mci.clear();
        g_talk.clear();
        g_playing = false;
        g_openRc = 0;
        g_speechKey.clear();
        g_discussionStop = false;
        DialogForm_SetMciSender(&RecordMci);
        // The hooks go in before any line can be spoken, because the worker asks them for the key
        // and the stop.
        DialogForm_SetSpeechHooks({&ShowTalkState, &SpeechKey, &StopRequested});
        window_ = MakeArenaWindow();
        DialogForm_InitVoices(window_);
        SendDlgItemMessageW(window_, kDialogSlotVoiceBoxes[0], BM_SETCHECK, BST_CHECKED, 0);
    }
    void TearDown() override {
        // Ends a piece that is still "playing", so that a worker polling the status can leave its
        // loop.
        g_playing = false;
        DialogForm_StopSpeech(true);
        // StopSpeech waits only for a limited time, so this goes on until the worker has let go of
        // the ring. The window, hooks, MCI seam and scratch folder must outlast it, since the
        // worker uses all of them.
        PumpUntil([] { return DialogForm_SpeechLockFree(); });
        DestroyWindow(window_);
        DialogForm_SetSpeechHooks({});
        DialogForm_SetMciSender(nullptr);
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(Folder());
        FakeServiceTest::TearDown();
    }
    // The speech requests the fake received so far.
    std::vector<aiufix::Request> Speeches() {
        // Taking the log empties it, so the requests are gathered in speeches_. That lets
        // PumpUntil call this repeatedly without losing or double counting a request.
        for (const aiufix::Request& r : fake().TakeLog()) {
            if (r.path == "/v1/audio/speech")
                speeches_.push_back(r);
        }
        return speeches_;
    }
    // Talk states of slot A in the order the window showed them; every one shown on the window's thread.
    std::vector<int32_t> TalkA() {
        std::vector<int32_t> states;
        for (const TalkState& t : g_talk) {
            // The check comes before the slot filter, so states of the other slots are held to the
            // same rule.
            EXPECT_EQ(t.thread, GetCurrentThreadId()) << "the worker painted across threads";
            if (t.slot == kSlotA)
                states.push_back(t.state);
        }
        return states;
    }
    HWND window_ = nullptr;
    std::vector<aiufix::Request> speeches_;
};

TEST(ArenaSpeechRing, QueueKeepsOrderAndBounds) {
    DialogForm_SpeechQueueReset();
    struct Refused {
        int32_t slot;
        const char* voice;
        const char* text;
    };
    // The valid slots are 1 to 3, so 0 and 4 lie just outside. The other two rows hold only
    // blanks, which leave nothing once trimmed.
    for (const Refused& r :
         {Refused{0, "echo", "x"}, Refused{4, "echo", "x"}, Refused{1, "  ", "x"}, Refused{1, "echo", " \r\n "}}) {
        SCOPED_TRACE(std::to_string(r.slot) + r.voice + r.text);
        EXPECT_EQ(DialogForm_SpeechEnqueue(r.slot, r.voice, r.text), 0);
    }
    // The outputs start with stale values to show that a dequeue from an empty ring resets them
    // and does not leave the caller with the line before.
    int32_t slot = 7;
    std::string voice = "stale", text = "stale";
    EXPECT_EQ(DialogForm_SpeechDequeue(slot, voice, text), 0);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(voice + text, "");

    // Twice round the ring: 64 fit, the 65th is refused, and the order holds across the wrap.
    for (int32_t round = 0; round < 2; ++round) {
        // Slots run 1, 2, 3, 1 and so on, and the number in the text makes each line unique, so a
        // swapped or lost line shows. Voice and text go in with blanks and capitals and must come
        // out trimmed, the voice in lower case.
        for (int32_t i = 0; i < kDialogSpeechRingSize; ++i)
            ASSERT_EQ(DialogForm_SpeechEnqueue(i % 3 + 1, " ECHO ", " line " + std::to_string(i) + " "), 1);
        EXPECT_EQ(DialogForm_SpeechEnqueue(1, "echo", "one too many"), 0);
        // Taking out all 64 brings the start back to where the round began. Without the extra line
        // queued and taken below, the second round would fill the ring from the same position and
        // not wrap in its middle.
        for (int32_t i = 0; i < kDialogSpeechRingSize; ++i) {
            ASSERT_EQ(DialogForm_SpeechDequeue(slot, voice, text), 1);
            EXPECT_EQ(slot, i % 3 + 1);
            EXPECT_EQ(voice, "echo");
            EXPECT_EQ(text, "line " + std::to_string(i));
        }
        EXPECT_EQ(DialogForm_SpeechDequeue(slot, voice, text), 0);
        DialogForm_SpeechEnqueue(2, "onyx", "half way");  // moves the start for the next round
        DialogForm_SpeechDequeue(slot, voice, text);
    }
    DialogForm_SpeechEnqueue(2, "onyx", "cleared");
    DialogForm_SpeechQueueClear();
    EXPECT_EQ(DialogForm_SpeechDequeue(slot, voice, text), 0);
}

TEST(ArenaSpokenText, SpokenPartCleaningAndPieces) {
    testenv::InitJson();
    struct Case {
        const char* reply;
        const char* spoken;
    };
    // Rows cover a closing label after thinking aloud, think tags and markup, two labels in one
    // line, and a reasoning block ended by a blank line. "Plan:" without a blank line after it is
    // kept whole, as nothing marks where the plan stops. The double blank before "fenced" also
    // stays, since joining blanks is left to DialogForm_CleanForSpeech.
    const Case cases[] = {
        {"Let me weigh both sides.\r\nThe tide matters.\r\nfinal answer: Dawn", "Dawn"},
        {"<think>private plan</think>**Bold** claim with `code` and ```fenced```", "Bold claim with code and  fenced"},
        {"Answer: cats. Spoken reply: Dogs win.", "Dogs win."},  // the later label of the list wins
        {"Reasoning: step one\r\nstep two\r\n\r\nWe go north.", "We go north."},
        {"Plan: no blank line here", "Plan: no blank line here"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(DialogForm_SpokenPart(c.reply), c.spoken);
    }
    // The dash and the opening quote go because they lead the text. The closing quote has words
    // after it and stays, while line breaks, tabs and repeated blanks shrink to one blank.
    EXPECT_EQ(DialogForm_CleanForSpeech("  - \"Quoted\"\r\n\tnext   line  "), "Quoted\" next line");
    EXPECT_EQ(DialogForm_CleanForSpeech("?! ... ;;"), "");
    // The first character is two bytes of UTF-8. It must be neither cut in half nor stripped as
    // leading punctuation.
    EXPECT_EQ(DialogForm_CleanForSpeech("\xC2\xBFQu\xC3\xA9?"), "\xC2\xBFQu\xC3\xA9?");

    // A 2000-character text without sentence marks: cut after the last comma or blank from 900 down to 450.
    std::string text = std::string(600, 'a') + "," + std::string(1399, 'b');
    // The text argument is changed as well: the piece is taken off its front, and what is left is
    // ready for the next call. Here 601 characters go and 1,399 remain.
    std::string piece = DialogForm_NextSpeechChunk(text, 900);
    EXPECT_EQ(piece, std::string(600, 'a') + ",");
    EXPECT_EQ(text, std::string(1399, 'b'));
    text = std::string(2000, 'c');  // no mark at all: exactly 900
    EXPECT_EQ(DialogForm_NextSpeechChunk(text, 900).size(), 900u);
    EXPECT_EQ(text.size(), 1100u);
    text = std::string(600, 'd') + ". " + std::string(200, 'e') + " " + std::string(400, 'f');
    // A maximum of 0 selects the default size. The full stop ends 601 characters, above the floor
    // of 450, so it wins although the blank after the e's would give a longer piece.
    EXPECT_EQ(DialogForm_NextSpeechChunk(text, 0), std::string(600, 'd') + ".")
        << "a sentence end before a later blank";
    text = std::string(300, 'd') + ". " + std::string(500, 'e') + " " + std::string(400, 'f');
    // Here the full stop ends only 301 characters, too few to count, so the cut falls at the blank
    // after 300 + 2 + 500 = 802 characters.
    EXPECT_EQ(DialogForm_NextSpeechChunk(text, 0), std::string(300, 'd') + ". " + std::string(500, 'e'))
        << "a sentence end below the floor does not count";
    text = std::string(100, 'g') + ", " + std::string(200, 'h');  // a maximum below 240 counts as 240
    // The comma comes after 101 characters, too early to cut at, so the piece is filled to the
    // limit: 100 + 2 + 138 = 240.
    EXPECT_EQ(DialogForm_NextSpeechChunk(text, 50), std::string(100, 'g') + ", " + std::string(138, 'h'));
    text = "  short  ";
    EXPECT_EQ(DialogForm_NextSpeechChunk(text, 900), "short");
    EXPECT_EQ(text, "");
    std::string cyrillic;
    for (int i = 0; i < 1000; ++i)
        cyrillic += "\xD0\xB4";  // pieces count characters, not bytes
    // Each letter takes two bytes, so 900 characters are 1,800 bytes. A limit counted in bytes
    // would have stopped at 450 letters.
    EXPECT_EQ(DialogForm_NextSpeechChunk(cyrillic, 900).size(), 1800u);

    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 14;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 7;
    // Month, day and year come first, then the time as six digits. Single digits are padded, so
    // 9:05:07 becomes 090507.
    EXPECT_EQ(DialogForm_SpeechFileName(t), L"DialogVoice_12-14-2026_090507.mp3");
}

TEST_F(ArenaSpeech, VoiceListsStayDistinct) {
    EXPECT_EQ(SelectedText(window_, kDialogSpeakerVoiceList), L"alloy");
    EXPECT_EQ(SelectedText(window_, kDialogSlotVoiceLists[0]), L"echo");
    EXPECT_EQ(SelectedText(window_, kDialogSlotVoiceLists[1]), L"fable");
    EXPECT_EQ(SelectedText(window_, kDialogSlotVoiceLists[2]), L"onyx");
    // All six voices stay in every list, including those chosen elsewhere. Distinctness comes from
    // moving a selection, not from removing entries.
    EXPECT_EQ(SendDlgItemMessageW(window_, kDialogSlotVoiceLists[2], CB_GETCOUNT, 0, 0), 6);

    // The list the user changed keeps its voice; the slot it collides with gets the first free one.
    Select(window_, kDialogSpeakerVoiceList, L"echo");
    DialogForm_AssignDistinctVoices(window_, kDialogSpeakerVoiceList);
    EXPECT_EQ(SelectedText(window_, kDialogSpeakerVoiceList), L"echo");
    // The speaker list has just given up "alloy", which makes it the first voice that no list
    // holds.
    EXPECT_EQ(SelectedText(window_, kDialogSlotVoiceLists[0]), L"alloy");
    // Without a preferred list the visit order decides.
    Select(window_, kDialogSlotVoiceLists[2], L"echo");
    DialogForm_AssignDistinctVoices(window_, 0);
    // By now the speaker holds "echo", slot A "alloy" and slot B "fable". Slot C comes last and
    // finds its "echo" taken, so it gets the next free voice.
    EXPECT_EQ(SelectedText(window_, kDialogSlotVoiceLists[2]), L"onyx");

    std::string list;
    DialogForm_VoiceListAdd(list, " Echo ");
    DialogForm_VoiceListAdd(list, "echo");
    DialogForm_VoiceListAdd(list, "");
    // Names are trimmed, put in lower case and added once. The bars on both sides make a lookup
    // match whole names, which is why "ech" is not found in "|echo|".
    EXPECT_EQ(list, "|echo|");
    EXPECT_TRUE(DialogForm_VoiceListHas(list, "ECHO"));
    EXPECT_FALSE(DialogForm_VoiceListHas(list, "ech"));
    EXPECT_FALSE(DialogForm_VoiceListHas(list, " "));
    EXPECT_EQ(DialogForm_FirstFreeVoice("|alloy||echo|"), "fable");
    // With every voice taken the answer falls back to the first one, so a caller still gets a
    // voice it can use.
    EXPECT_EQ(DialogForm_FirstFreeVoice("|alloy||echo||fable||onyx||nova||shimmer|"), "alloy");
}

TEST_F(ArenaSpeech, ModelLineIsSpokenAndPlayed) {
    nettest::LogCapture log(true);
    DialogForm_SpeakModelLine(window_, kSlotA,
                              "Friend A says: Let me think about the tide.\r\nFinal answer: We cross at dawn.");
    // Checking Voice A off does not take back a line already queued: the worker does not read the box.
    SendDlgItemMessageW(window_, kDialogSlotVoiceBoxes[0], BM_SETCHECK, BST_UNCHECKED, 0);
    // One "close" is sent before the open to free the alias and another after playing, so the
    // second marks the end of playback.
    ASSERT_TRUE(PumpUntil([] { return CountMci(L"close ") >= 2; }));
    // The last talk state arrives as a message and may still be on its way when the second "close"
    // is recorded, so it needs its own wait.
    ASSERT_TRUE(PumpUntil([this] { return TalkA().size() >= 3; }));
    EXPECT_EQ(TalkA(), (std::vector<int32_t>{1, 2, 0}));  // queued, speaking, done

    const std::vector<aiufix::Request> speeches = Speeches();
    ASSERT_EQ(speeches.size(), 1u);
    EXPECT_EQ(
        testenv::Canon(speeches[0].body),
        testenv::Canon(R"({"model":"tts-1","input":"We cross at dawn.","voice":"echo","response_format":"mp3"})"));
    EXPECT_EQ(speeches[0].Header("accept"), "audio/mpeg");

    const std::vector<std::wstring> mci = Mci();
    ASSERT_GE(mci.size(), 4u);
    EXPECT_EQ(mci[0], L"close dialog_tts");
    EXPECT_EQ(mci[1].rfind(L"open \"" + Folder() + L"\\Captures\\DialogVoice_", 0), 0u) << plain::Utf8(mci[1]);
    // The 37 characters are the file extension, the closing quote and the rest of the command.
    // This checks the end without knowing the time in the file name.
    EXPECT_EQ(mci[1].substr(mci[1].size() - 37), L".mp3\" type mpegvideo alias dialog_tts");
    EXPECT_EQ(mci[2], L"play dialog_tts from 0");
    EXPECT_EQ(mci.back(), L"close dialog_tts");
    // Cuts the path out of the command: 6 characters for the word "open", a blank and the quote in
    // front, and 33 from the closing quote to the end.
    const std::wstring file = mci[1].substr(6, mci[1].size() - 6 - 33);
    // The fake's MP3 bytes name the request after the first 10 bytes. The 28 characters are 5 for
    // the model, 4 for the voice, 17 for the text and 2 bars.
    EXPECT_EQ(testenv::ReadBytes(file).substr(10, 28), "tts-1|echo|We cross at dawn.");
    EXPECT_TRUE(log.Has("Dialog speech queued model: slot=1 voice='echo' len=17"));
    EXPECT_TRUE(log.Has("Dialog speech worker: OpenAI TTS voice='echo' chunk=1 len=17 total=17 remaining=0"));

    // A stopped worker is replaced by the next line that is spoken.
    DialogForm_StopSpeech(false);
    // DialogForm_SpeakModelLine reads the box when a line is queued, so it must be checked again
    // before the next line.
    SendDlgItemMessageW(window_, kDialogSlotVoiceBoxes[0], BM_SETCHECK, BST_CHECKED, 0);
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: Again.");
    ASSERT_TRUE(PumpUntil([this] { return Speeches().size() == 2; }));
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(speeches_[1].body, "input"), "Again.");
}

TEST_F(ArenaSpeech, LongLinesAreSpokenPieceByPiece) {
    std::string line = "Friend A says:";
    for (int i = 0; i < 40; ++i)
        line += " This is sentence number " + std::to_string(i) + " of a long contribution.";
    DialogForm_SpeakModelLine(window_, kSlotA, line);
    ASSERT_TRUE(PumpUntil([this] { return TalkA().size() >= 3; }));
    const std::vector<aiufix::Request> speeches = Speeches();
    // The first 17 sentences with their blanks make 856 characters and an eighteenth would make
    // 907, so the first piece cannot hold more than 17 of the 40.
    ASSERT_EQ(speeches.size(), 3u);  // about 1,900 characters in pieces of at most 900, cut after sentences
    std::string spoken;
    for (const aiufix::Request& r : speeches) {
        const std::string input = W_JSON_GetValueFromTextUtf8(r.body, "input");
        EXPECT_LE(input.size(), 900u);
        EXPECT_EQ(input.back(), '.');
        spoken += (spoken.empty() ? "" : " ") + input;
    }
    // The 15 characters skipped are "Friend A says:" and the blank after it. Joining the pieces
    // with single blanks must give back the whole line, so nothing was lost or spoken twice at a
    // cut.
    EXPECT_EQ(spoken, line.substr(15));
    EXPECT_EQ(CountMci(L"play "), 3u);
}

TEST_F(ArenaSpeech, KeyComesFromTheArenaForThisWorkerOnly) {
    AIU_SetAPI_Key("");
    g_speechKey = aiufix::kKey;
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: Hello there.");
    ASSERT_TRUE(PumpUntil([this] { return TalkA().size() >= 3; }));
    ASSERT_EQ(Speeches().size(), 1u);
    EXPECT_EQ(speeches_[0].authorization, std::string("Bearer ") + aiufix::kKey);
    EXPECT_EQ(AIU_GetAPI_Key(), "") << "the client's shared key is untouched";
    EXPECT_EQ(AIU_GetTTSVoice(), "alloy") << "and so is its voice";

    nettest::LogCapture log;
    g_speechKey = "crypted-abc";  // still enciphered counts as missing
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: Second line.");
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: Third line.");
    // Three states from the first line and three from each of the two that fail. A line without a
    // usable key still runs through queued, speaking and idle.
    ASSERT_TRUE(PumpUntil([this] { return TalkA().size() >= 9; }));
    EXPECT_EQ(Speeches().size(), 1u);
    const std::string lines = log.Lines();
    EXPECT_TRUE(log.Has("Dialog speech worker: OpenAI API key missing for dialog voice."));
    const size_t first = lines.find("OpenAI API key missing");
    EXPECT_EQ(lines.find("OpenAI API key missing", first + 1), std::string::npos) << "reported once per run";
}

TEST_F(ArenaSpeech, LinesThatCannotBeSpokenReturnToIdle) {
    nettest::LogCapture log;
    SendDlgItemMessageW(window_, kDialogSlotVoiceBoxes[1], BM_SETCHECK, BST_UNCHECKED, 0);
    DialogForm_SpeakModelLine(window_, 2, "Friend B says: Not heard.");
    DialogForm_SpeakModelLine(window_, 0, "Nobody says: out of range.");
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: ?! ... ;;");  // queued, but nothing to say
    ASSERT_TRUE(PumpUntil([this] { return TalkA().size() >= 3; }));
    EXPECT_EQ(TalkA(), (std::vector<int32_t>{1, 2, 0}));
    ASSERT_FALSE(g_talk.empty());
    // The unchecked slot B shows idle at once and is never queued. TalkA() leaves it out, so the
    // counts in this test are for slot A alone.
    EXPECT_EQ(g_talk[0].slot, 2);
    EXPECT_EQ(g_talk[0].state, 0);

    // The last flag switches speech off. Both lines must still return to idle, which brings slot A
    // from three states to nine, and the reason is logged once.
    AIU_SetServiceFlags(1, 1, 1, 0);
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: First.");
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: Second.");
    ASSERT_TRUE(PumpUntil([this] { return TalkA().size() >= 9; }));
    EXPECT_TRUE(Speeches().empty());
    const std::string lines = log.Lines();
    EXPECT_TRUE(log.Has("Dialog speech worker: OpenAI TTS service disabled in settings."));
    const size_t first = lines.find("TTS service disabled");
    EXPECT_EQ(lines.find("TTS service disabled", first + 1), std::string::npos);

    AIU_SetServiceFlags(1, 1, 1, 1);
    // The service is on again but answers the next speech request with an error. The line ends
    // idle as the twelfth state, and nothing is played.
    fake().Queue("/v1/audio/speech", 500, R"({"error":{"message":"voice unavailable"}})", 5);
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: Third.");
    ASSERT_TRUE(PumpUntil([this] { return TalkA().size() >= 12; }));
    EXPECT_TRUE(log.Has("Dialog speech worker TTS failed: "));
    EXPECT_EQ(CountMci(L"play "), 0u);
}

TEST_F(ArenaSpeech, FullQueueDropsTheNewLineAndStopEndsPlayback) {
    nettest::LogCapture log;
    g_playing = true;  // the first line plays until the stop
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: The first line.");
    // Once the status is polled, the first line has left the ring and is playing. Only then do
    // exactly kDialogSpeechRingSize more lines fit, which the next loop relies on.
    ASSERT_TRUE(PumpUntil([] { return CountMci(L"status ") > 0; }));
    for (int32_t i = 0; i < kDialogSpeechRingSize; ++i)
        DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: Waiting line " + std::to_string(i) + ".");
    EXPECT_FALSE(log.Has("Dialog speech queue full"));
    g_talk.clear();
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: One line too many.");
    EXPECT_TRUE(log.Has("Dialog speech queue full: dropped model line."));
    // The refused line is shown as queued and then taken back to idle. The test does not pump
    // between clearing g_talk and this check, so states of other lines cannot slip in.
    EXPECT_EQ(TalkA(), (std::vector<int32_t>{1, 0}));

    g_discussionStop = true;  // the discussion's stop ends the playing piece and drains the ring unspoken
    ASSERT_TRUE(PumpUntil([] { return CountMci(L"stop dialog_tts") == 1; }));
    DialogForm_StopSpeech(true);
    g_discussionStop = false;
    // Only the first line ever reached the service. The waiting lines were dropped without a
    // request.
    EXPECT_EQ(Speeches().size(), 1u);
    EXPECT_EQ(CountMci(L"close "), 2u);
}

TEST_F(ArenaSpeech, LockOutlivesAWorkerThatIgnoresItsStop) {
    // A manual-reset event stays open once set, so any later "play" passes too. It exists before
    // the line is spoken because the worker reads the handle.
    g_playGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DialogForm_SpeakModelLine(window_, kSlotA, "Friend A says: A slow line.");
    ASSERT_TRUE(PumpUntil([] { return CountMci(L"play ") == 1; }));
    DialogForm_StopSpeech(true);  // the worker is held in "play" beyond the 1.5 s
    EXPECT_FALSE(DialogForm_SpeechLockFree()) << "the worker still holds the ring";
    EXPECT_EQ(DialogForm_SpeechEnqueue(1, "echo", "queued meanwhile"), 1) << "and the ring still works";

    // A new worker takes over the ring and the MCI alias: the old one, let go, leaves both alone.
    DialogForm_StartSpeech(window_);
    // Counted while the old worker is still held in "play", so any command it sends after its
    // release would show as a difference.
    const size_t before = Mci().size();
    SetEvent(g_playGate);
    DialogForm_StopSpeech(false);
    ASSERT_TRUE(PumpUntil([] { return DialogForm_SpeechLockFree(); }));  // only once both have ended
    // The lock is free only when no worker is left, so none can still be waiting on this handle.
    CloseHandle(g_playGate);
    g_playGate = nullptr;
    EXPECT_EQ(Mci().size(), before) << "the old worker neither polled nor closed the new worker's device";
    EXPECT_EQ(Speeches().size(), 1u);
}

// Runs without the fixture and depends on no MCI sender being set at the start, so that the first
// two calls reach Windows itself.
TEST(ArenaMci, RealInterfaceAndPlaybackRefusals) {
    // The real MCI string interface: an alias nobody opened.
    EXPECT_NE(DialogForm_MciCommand(L"close arena_no_such_alias"), 0u);
    EXPECT_EQ(DialogForm_MciQuery(L"status arena_no_such_alias mode"), L"");

    DialogForm_SetMciSender(&RecordMci);
    g_mci.clear();
    DialogForm_PlayMp3(nullptr, L"C:\\no\\such\\file.mp3");
    EXPECT_TRUE(Mci().empty()) << "a missing file is not opened";
    const std::wstring dir = testenv::MakeScratchDir(L"arena_mci");
    // The name is Cyrillic, which a conversion to a narrow code page could spoil. Each hex escape
    // is ended by the next backslash or the dot, neither of which is a hex digit.
    const std::wstring file = dir + L"\\\x0444\x0430\x0439\x043B.mp3";
    // The file only has to exist, since RecordMci never opens it and the open is made to fail.
    testenv::WriteBytes(file, "ID3");
    nettest::LogCapture log;
    g_openRc = 263;
    DialogForm_PlayMp3(nullptr, file);
    g_openRc = 0;
    EXPECT_EQ(CountMci(L"play "), 0u);
    EXPECT_TRUE(log.Has("Dialog TTS: MCI open failed rc=263 file='"));
    // Index 1, because a "close" of the alias comes first even when the open then fails.
    EXPECT_EQ(Mci()[1], L"open \"" + file + L"\" type mpegvideo alias dialog_tts") << "Unicode paths reach MCI whole";
    DialogForm_SetMciSender(nullptr);
    testenv::RemoveTree(dir);
}

}  // namespace
