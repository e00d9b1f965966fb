// Streamed chat of the OpenAI-compatible chat client: the exchange over WinHTTP that hands each received piece on
// as it arrives, the synchronous form with a callback, and the stream thread with its shared stream state.
#include "ai/providers/groq_stream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "ai/providers/ai_frame.h"
#include "ai/providers/groq_internal.h"
#include "ai/providers/groq_settings.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_internal.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "net/url.h"
#include "json/json_doc.h"

namespace {

// Sends a chat request over WinHTTP and passes the answer on while it is still arriving. One read
// loop serves two forms: a synchronous call that gives each raw piece to a callback, and a
// background thread that turns event lines into answer text. The background form shares one state
// under one lock. A client starts it, polls for new data, reads the text and acknowledges it;
// until that acknowledgement, further text waits in the thread. Starting claims the active flag,
// and the thread gives it back in its last step.
constexpr char kStreamed[] = "AIX_ChatCompletion_Streamed";
constexpr char kInternal[] = "INT_CallGrokAPI_Streamed_Internal";
constexpr char kStart[] = "AIX_ChatCompletion_StreamStart";
constexpr char kThread[] = "AIX_StreamThread";
constexpr DWORD kPieceSleepMs = 1;
constexpr DWORD kExitOk = 0;
constexpr DWORD kExitFailed = 1;
// The same number as kAixErrClipboard. The thread exits with it when text was lost because the
// client did not collect it in time.
constexpr DWORD kExitLost = 499;

// The stream state. g_streamLock guards every member; it is held only for short reads and writes, never across
// an HTTP call, and no other lock is taken while it is held.
struct StreamState {
    HANDLE thread = nullptr;  // the module's own handle of the last started thread; closed when replaced
    // True from publishing until the client acknowledges; while it is true the thread leaves
    // published alone and gathers further text on its own side.
    bool newData = false;
    std::wstring published;
    // Claimed by the start function before the thread exists, so a second start is refused even
    // while the first is still preparing its parameters.
    bool active = false;
    bool cancel = false;
    // 0 or one of the module's own codes (404, 408, 499 and so on), not the HTTP status of the
    // answer.
    int32_t finalStatus = 0;
    std::wstring finalError;
};
std::mutex g_streamLock;
// One per process, so one background stream is admitted at a time. The synchronous form keeps
// nothing of its exchange here.
StreamState g_stream;

// How an exchange ended.
enum class End { Complete, Aborted, Cancelled, Failed };

// What distinguishes the two users of Exchange: the names for error records, the cancel test and
// the receiver of decoded text.
struct Hooks {
    const char* tag;             // function name of the recorded HTTP errors and the logged module errors
    const char* receiveTag;      // HTTP error tag of a failed WinHttpReceiveResponse
    std::function<bool()> stop;  // asked before every read; true ends the exchange as Cancelled (may be empty)
    std::function<bool(const std::wstring&)> piece;  // false ends the exchange as Aborted
};

// Closes the WinHTTP handles on every way out of Exchange. After an early failure, the handles not
// opened yet are passed on as null.
struct Handles {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    ~Handles() { INT_HTP_CloseHandles(request, connection, session); }
};

// Names the failed step in an error record: "AIX_StreamThread" and "QueryData" give
// "AIX_StreamThread (QueryData)".
std::string Tagged(const char* tag, const char* what) {
    return std::string(tag) + " (" + what + ")";
}

// Length of the head of bytes that ends on a whole UTF-8 sequence; the rest (at most 3 bytes) is the start of a
// character that the next read completes.
size_t CompleteUtf8Length(const std::string& bytes) {
    const size_t n = bytes.size();
    // Three bytes back are enough, since a UTF-8 sequence has at most four and an unfinished one
    // at most three. For 41 E2 82 the lead byte E2 is found at k = 2 and needs 3 bytes, so the
    // result is 1 and E2 82 waits. With AC added, k = 3 meets the need and all 4 bytes are passed
    // on.
    for (size_t k = 1; k <= 3 && k <= n; ++k) {
        const unsigned char b = static_cast<unsigned char>(bytes[n - k]);
        if ((b & 0xC0) == 0x80) {
            continue;  // continuation byte: look further back for the lead byte
        }
        if (b >= 0xC0) {
            const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return need > k ? n - k : n;
        }
        // An ASCII byte ends the search: nothing after it can be an unfinished character, so stray
        // continuation bytes go to the decoder as they are.
        return n;
    }
    // Reached for empty input, or when only continuation bytes were seen: either a complete
    // four-byte character or malformed input that waiting would not repair.
    return n;
}

// Reads the body of an error answer, at most kAixErrorBodyBytes.
std::string ReadErrorBody(HINTERNET request, const char* tag) {
    // A failed read ends the loop but keeps what has arrived, so the caller can still log a
    // partial answer.
    std::string body;
    while (body.size() < kAixErrorBodyBytes) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available) || available == 0) {
            break;
        }
        std::string piece(std::min<DWORD>(available, kAixReadPieceBytes), '\0');
        DWORD read = 0;
        if (!WinHttpReadData(request, piece.data(), static_cast<DWORD>(piece.size()), &read)) {
            const DWORD err = GetLastError();
            INT_HTP_RecordError(Tagged(tag, "Error Body Read"), err, "WinHttpReadData failed reading error body", "");
            break;
        }
        if (read == 0) {
            break;
        }
        // The last piece may overshoot the limit, so only the room left is filled: with 10 bytes
        // of room and 50 read, 10 are kept.
        body.append(piece.data(), std::min<size_t>(read, kAixErrorBodyBytes - body.size()));
    }
    return body;
}

// The exchange of one streamed request. status receives the HTTP status when one arrived.
End Exchange(const std::string& url,
             const std::string& body,
             const HTP_HeaderArray& headers,
             int32_t flags,
             const Hooks& hooks,
             int32_t& status) {
    // Stays 0 until a response has arrived. The stream thread relies on this to tell a connection
    // failure from a refusal by the service.
    status = 0;
    Handles h;
    HTP_UrlParts parts;
    // Each step needs the handles opened before it, and the chain stops at the first failure.
    // Nothing goes to the module's log here, so callers must take the reason from the HTTP error
    // state or log their own.
    if (!INT_ParseURL(url, parts) || !INT_InitializeSession(HTP_GetUserAgentPreset(), h.session) ||
        !INT_ConfigureSession(h.session) || !INT_ConnectToServer(h.session, parts, h.connection) ||
        !INT_CreateRequest(h.connection, "POST", parts, flags, h.request) || !INT_SetRequestTimeouts(h.request) ||
        !INT_SetRequestOptions(h.request, parts, flags, h.session) || !INT_AddRequestHeaders(h.request, headers) ||
        !INT_SendRequest(h.request, body.empty() ? nullptr : body.data(), body.size())) {
        return End::Failed;  // the HTTP library has recorded the step's failure
    }
    if (!WinHttpReceiveResponse(h.request, nullptr)) {
        // Fetched before anything else, because the calls that follow may overwrite the thread's
        // last error value.
        const DWORD err = GetLastError();
        INT_HTP_RecordError(hooks.receiveTag, err, url, "POST");
        INT_AIX_Log(hooks.tag, HTP_GetLastErrorText(), kAixErrHttp);
        return End::Failed;
    }
    status = INT_QueryStatusCode(h.request);
    if (status == 0) {
        const DWORD err = GetLastError();
        // Recorded only if no HTTP error stands yet, so that a more exact record is not replaced
        // by this general one.
        if (HTP_GetLastErrorCode() == 0) {
            INT_HTP_RecordError(hooks.tag, err, "Failed query status", "POST");
        }
        INT_AIX_Log(hooks.tag, "Failed query status code. " + HTP_GetLastErrorText(), kAixErrHttp);
        return End::Failed;
    }
    // Any answer outside 2xx is a failure. Its body is not passed to the piece hook but read up to
    // a limit and logged; status keeps its value for the caller.
    if (status < 200 || status > 299) {
        const std::string raw = ReadErrorBody(h.request, hooks.tag);
        const std::wstring text = HTP_DecodeBody(raw, kAixJsonContentType);
        INT_HTP_RecordError(hooks.tag, static_cast<uint32_t>(status), url, "POST Status Error");
        INT_AIX_Log(hooks.tag, "HTTP Status " + aitext::NumB(status) + ". Response: " + plain::Utf8Replacing(text),
                    kAixErrService);
        return End::Failed;
    }
    std::string carry;  // the start of a UTF-8 character cut by the previous read
    for (;;) {
        // A cancel takes effect only here, between reads, so a read already in progress finishes
        // first.
        if (hooks.stop && hooks.stop()) {
            return End::Cancelled;
        }
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(h.request, &available)) {
            const DWORD err = GetLastError();
            INT_HTP_RecordError(Tagged(hooks.tag, "QueryData"), err, INT_HTP_HandleDetail(h.request), "");
            INT_AIX_Log(hooks.tag, "QueryDataAvailable failed. " + HTP_GetLastErrorText(), kAixErrHttp);
            return End::Failed;
        }
        // WinHTTP reports success with zero bytes available at the end of the body; this is the
        // normal way out of the loop.
        if (available == 0) {
            break;
        }
        std::string piece;
        // Running out of memory for the buffer becomes a logged failure instead of an exception
        // leaving the exchange.
        try {
            piece.assign(std::min(available, kAixReadPieceBytes), '\0');
        } catch (const std::bad_alloc&) {
            INT_HTP_RecordError(Tagged(hooks.tag, "Ptr"), ERROR_NOT_ENOUGH_MEMORY, "Failed get buffer pointer", "");
            INT_AIX_Log(hooks.tag, "Failed get buffer pointer. " + HTP_GetLastErrorText(), kAixErrHttp);
            return End::Failed;
        }
        DWORD read = 0;
        if (!WinHttpReadData(h.request, piece.data(), static_cast<DWORD>(piece.size()), &read)) {
            const DWORD err = GetLastError();
            INT_HTP_RecordError(Tagged(hooks.tag, "ReadData"), err, INT_HTP_HandleDetail(h.request), "");
            INT_AIX_Log(hooks.tag, "WinHttpReadData failed. " + HTP_GetLastErrorText(), kAixErrHttp);
            return End::Failed;
        }
        if (read == 0) {
            break;
        }
        // Only the bytes really read are added, as a read may fill less than the buffer. They join
        // the cut character left over from the previous round.
        carry.append(piece.data(), read);
        const size_t whole = CompleteUtf8Length(carry);
        // So far there is only the start of one character, for example a lone E2; the next read
        // has to complete it.
        if (whole == 0) {
            continue;
        }
        const std::wstring text = HTP_Utf8ToWide(carry.substr(0, whole));
        carry.erase(0, whole);
        // At least one byte went in, so empty text means that decoding failed, not that nothing
        // arrived.
        if (text.empty()) {
            INT_HTP_RecordError(Tagged(hooks.tag, "Decode"), ERROR_NO_UNICODE_TRANSLATION, "Chunk UTF-8 Decode Failed",
                                "");
            INT_AIX_Log(hooks.tag, "Failed decode chunk. " + HTP_GetLastErrorText(), kAixErrDecode);
            return End::Failed;
        }
        if (!hooks.piece(text)) {
            return End::Aborted;
        }
    }
    // Bytes of a character the answer never completed: passed on as the decoder reads them, not dropped.
    if (!carry.empty() && !hooks.piece(HTP_Utf8ToWide(carry))) {
        return End::Aborted;
    }
    return End::Complete;
}

// Text longer than the field is cut. Text that fills it leaves no terminating zero, so the field
// must be read with ReadBytes; shorter text relies on the field having been zeroed beforehand.
void CopyBytes(char* field, size_t size, const std::string& text) {
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Stops at the first zero or at the field's end: a 4-byte field holding "abcd" without a
// terminator gives all four characters.
std::string ReadBytes(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// Records the running stream's final status; the thread clears active only in its last step, so that no second
// stream can start while this one still writes the state.
void SetFinal(int32_t status, const std::wstring& error) {
    std::lock_guard<std::mutex> lock(g_streamLock);
    g_stream.finalStatus = status;
    g_stream.finalError = error;
}

}  // namespace

// Extracts the answer text from a block of server-sent events: data:
// {"choices":[{"delta":{"content":"Hi"}}]} adds "Hi". It keeps nothing between calls, so the
// caller must pass whole lines; the halves of a cut line would not be joined.
std::wstring INT_AIX_ParseSseDeltas(const std::wstring& block) {
    std::wstring out;
    if (plain::Trim(block).empty()) {
        return out;
    }
    std::wstring text;
    text.reserve(block.size());
    for (size_t i = 0; i < block.size(); ++i) {
        // CR, LF and CRLF each become a single LF, so the splitting below has one line end to look
        // for.
        if (block[i] == L'\r') {
            text += L'\n';
            if (i + 1 < block.size() && block[i + 1] == L'\n') {
                ++i;
            }
        } else {
            text += block[i];
        }
    }
    size_t start = 0;
    // With no further break, end is the text's size and start becomes one more, which ends the
    // loop. A last line without a break is therefore still handled.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        const size_t b = line.find_first_not_of(L" \t");
        line = b == std::wstring::npos ? std::wstring() : line.substr(b, line.find_last_not_of(L" \t") - b + 1);
        if (line.compare(0, 5, L"data:") != 0) {
            continue;
        }
        const std::wstring data = plain::Trim(line.substr(5));
        // The [DONE] marker is not JSON and carries no text; it does not end the loop either.
        if (data.empty() || data == L"[DONE]") {
            continue;
        }
        const JsonDoc doc(W_JSON_ParseString(data));
        if (!doc) {
            continue;
        }
        // Deltas without a text, such as one that only names the role or has a null content, add
        // nothing.
        if (W_JSON_GetTypeByPath(doc.get(), L"choices[0].delta.content") == kJsonTypeString) {
            out += W_JSON_GetStringByPath(doc.get(), L"choices[0].delta.content");
        }
    }
    return out;
}

// Gives the callback the event text as received, not the extracted answer, and a piece may end in
// the middle of a line. The callback returns 0 to go on and anything else to stop. The result is
// the HTTP status of a complete exchange, otherwise 0, even if a 2xx status had arrived.
int32_t INT_CallGrokAPI_Streamed_Internal(const std::string& url,
                                          const std::string& body,
                                          const HTP_HeaderArray& headers,
                                          int32_t requestFlags,
                                          AIX_StreamCallback callback,
                                          int32_t userValue) {
    if (callback == nullptr) {
        INT_AIX_Log(kInternal, "Callback pointer is NULL.", kAixErrInput);
        return 0;
    }
    Hooks hooks{kInternal, "INT_CallGrokAPI_Streamed_Internal (RecvResp)", nullptr,
                [callback, userValue](const std::wstring& piece) { return callback(piece, userValue) == 0; }};
    int32_t status = 0;
    const End end = Exchange(url, body, headers, requestFlags, hooks, status);
    if (end == End::Aborted) {
        INT_AIX_Log(kInternal, "Streaming aborted by callback.", 0);
    }
    return end == End::Complete ? status : 0;
}

// Blocks the calling thread until the stream ends and runs the callback on that same thread.
// Returns 0 or a module error code.
int32_t AIX_ChatCompletion_Streamed(const std::wstring& prompt, AIX_StreamCallback callback, int32_t userValue) {
    INT_AIX_EnsureInitialized();
    INT_AIX_ResetCallState(0);
    HTP_ClearErrors(0);
    const std::string key = AIX_GetAPI_Key();
    const std::string endpoint = AIX_GetEndpoint();
    if (key.empty()) {
        INT_AIX_Log(kStreamed, "API key not set.", kAixErrNoKey);
        return kAixErrNoKey;
    }
    if (endpoint.empty()) {
        INT_AIX_Log(kStreamed, "Endpoint not set.", kAixErrNoModel);
        return kAixErrNoModel;
    }
    if (callback == nullptr) {
        INT_AIX_Log(kStreamed, "Callback function pointer is NULL.", kAixErrInput);
        return kAixErrInput;
    }
    const std::string body = INT_AIX_BuildChatBody(kStreamed, prompt, AIX_GetModel(), AIX_GetMaxTokens(), true);
    // The builder reports failure through the thread's last error code, which the reset at the top
    // set to 0; without that reset an old error would stop this request.
    if (AIX_GetLastErrorCode() != 0) {
        return AIX_GetLastErrorCode();
    }
    HTP_HeaderArray headers;
    INT_AIX_Headers(key, headers);
    const int32_t status = INT_CallGrokAPI_Streamed_Internal(endpoint, body, headers, 0, callback, userValue);
    if (status < 200 || status > 299) {
        // An abort by the callback was logged with code 0, and failed connection steps log nothing
        // here, so both become 404. A more exact code logged by the exchange is kept.
        if (AIX_GetLastErrorCode() == 0) {
            INT_AIX_Log(kStreamed, "Streaming failed or aborted by callback.", kAixErrHttp);
        }
        return AIX_GetLastErrorCode();
    }
    INT_AIX_Log(kStreamed, "Stream finished.", 0);
    return 0;
}

// Returns as soon as the thread has been created; later failures show up in the final status and
// error, not in this result.
int32_t AIX_ChatCompletion_StreamStart(const std::wstring& prompt, HANDLE* threadHandle) {
    INT_AIX_EnsureInitialized();
    INT_AIX_ResetCallState(0);
    if (threadHandle != nullptr) {
        *threadHandle = nullptr;
    }
    bool busy = false;
    {
        // Testing and claiming happen under one lock, so of two simultaneous starts only one finds
        // the state free. Refusal is logged after the lock is released.
        std::lock_guard<std::mutex> lock(g_streamLock);
        busy = g_stream.active;
        if (!busy) {
            g_stream.active = true;
            g_stream.cancel = false;
            g_stream.newData = false;
            g_stream.published.clear();
            g_stream.finalStatus = 0;
            g_stream.finalError.clear();
        }
    }
    if (busy) {
        INT_AIX_Log(kStart, "Another stream is already active.", kAixErrClipboard);
        return kAixErrClipboard;
    }
    // Gives the claim back. Every failure after the claim has to pass through here, or all later
    // starts would be refused as busy.
    const auto fail = [](int32_t code) {
        std::lock_guard<std::mutex> lock(g_streamLock);
        g_stream.active = false;
        return code;
    };
    AIXStreamParams* params = new (std::nothrow) AIXStreamParams{};
    if (params == nullptr) {
        INT_AIX_Log(kStart, "THREAD CREATE failed. OS Error: " + std::to_string(ERROR_NOT_ENOUGH_MEMORY),
                    kAixErrThread);
        return fail(kAixErrThread);
    }
    const size_t promptChars = std::min(prompt.size(), kAixStreamPromptChars);
    std::memcpy(params->prompt, prompt.data(), promptChars * sizeof(wchar_t));
    // Endpoint and key are read on the starting thread, so its per-call settings apply to them;
    // the new thread has no such copy.
    CopyBytes(params->endpoint, kAixStreamEndpointBytes, AIX_GetEndpoint());
    CopyBytes(params->apiKey, kAixStreamKeyBytes, AIX_GetAPI_Key());
    params->requestFlags = HTP_GetDefaultFlags();
    // For failures before the thread exists: wipes the key, then frees the block.
    const auto release = [params] {
        SecureZeroMemory(params->apiKey, sizeof(params->apiKey));
        delete params;
    };
    if (ReadBytes(params->apiKey, kAixStreamKeyBytes).empty()) {
        release();
        INT_AIX_Log(kStart, "API key not set (or truncated).", kAixErrNoKey);
        return fail(kAixErrNoKey);
    }
    if (ReadBytes(params->endpoint, kAixStreamEndpointBytes).empty()) {
        release();
        INT_AIX_Log(kStart, "Endpoint not set (or truncated).", kAixErrNoModel);
        return fail(kAixErrNoModel);
    }
    // The shortened prompt is still sent; code 0 makes this a note in the log, not an error.
    if (promptChars < prompt.size() && AIX_GetLastErrorCode() == 0) {
        INT_AIX_Log(kStart, "Warning: Prompt truncated to fit parameter block.", 0);
    }
    DWORD threadId = 0;
    // On success the block belongs to the new thread, which frees it, perhaps before this call
    // returns; it must not be touched below.
    HANDLE thread = CreateThread(nullptr, kAixStreamStackBytes, AIX_StreamThread, params, 0, &threadId);
    if (thread == nullptr) {
        const DWORD err = GetLastError();
        release();
        INT_AIX_Log(kStart, "THREAD CREATE failed. OS Error: " + std::to_string(err), kAixErrThread);
        return fail(kAixErrThread);
    }
    {
        std::lock_guard<std::mutex> lock(g_streamLock);
        // Closing the handle of an earlier thread only releases the reference; it does not stop a
        // thread.
        if (g_stream.thread != nullptr) {
            CloseHandle(g_stream.thread);
        }
        g_stream.thread = thread;
        // The caller receives a handle of its own and must close it. The module's handle can then
        // be replaced by a later start without invalidating the caller's.
        if (threadHandle != nullptr) {
            DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), threadHandle, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
        }
    }
    if (AIX_GetLastErrorCode() == 0) {
        INT_AIX_Log(kStart, "Stream thread started.", 0);
    }
    return 0;
}

DWORD WINAPI AIX_StreamThread(LPVOID raw) {
    if (raw == nullptr) {
        std::lock_guard<std::mutex> lock(g_streamLock);
        g_stream.finalStatus = kAixErrInput;
        g_stream.finalError = L"Internal Error: NULL parameter passed to stream thread.";
        g_stream.active = false;
        return kExitFailed;
    }
    AIXStreamParams* params = static_cast<AIXStreamParams*>(raw);
    // The length is bounded because a prompt that fills the field has no terminator.
    const std::wstring prompt(params->prompt, wcsnlen(params->prompt, kAixStreamPromptChars));
    const std::string endpoint = ReadBytes(params->endpoint, kAixStreamEndpointBytes);
    const std::string key = ReadBytes(params->apiKey, kAixStreamKeyBytes);
    const int32_t flags = params->requestFlags;
    // All that is needed has been copied out, so the block is wiped and freed before the request
    // begins.
    SecureZeroMemory(params->apiKey, sizeof(params->apiKey));
    delete params;
    {
        std::lock_guard<std::mutex> lock(g_streamLock);
        g_stream.finalStatus = 0;
        g_stream.finalError.clear();
        g_stream.cancel = false;
    }
    const std::string body = INT_AIX_BuildChatBody(kThread, prompt, AIX_GetModel(), AIX_GetMaxTokens(), true);
    if (AIX_GetLastErrorCode() != 0) {
        std::lock_guard<std::mutex> lock(g_streamLock);
        // Call state belongs to each thread, so the client cannot see this error through its own
        // getters; it has to be copied into the shared state.
        g_stream.finalStatus = AIX_GetLastErrorCode();
        g_stream.finalError = AIX_GetLastError();
        g_stream.active = false;
        return kExitFailed;
    }
    HTP_HeaderArray headers;
    INT_AIX_Headers(key, headers);

    std::wstring pending;    // deltas the consumer has not been handed yet
    std::wstring lineCarry;  // an event line cut by a read boundary, completed by the next read
    bool overflow = false;
    // Hands text over through a single slot. If "Hel" is published and not acknowledged, "lo" and
    // "!" gather as "lo!". After the acknowledgement they are published with the next delta, or
    // when the thread ends.
    const auto collect = [&pending](const std::wstring& block) {
        const std::wstring deltas = INT_AIX_ParseSseDeltas(block);
        if (deltas.empty()) {
            return;
        }
        std::lock_guard<std::mutex> lock(g_streamLock);
        pending += deltas;
        if (!g_stream.newData && !pending.empty()) {
            g_stream.published.swap(pending);
            pending.clear();
            g_stream.newData = true;
        }
    };
    Hooks hooks{kThread, "AIX_StreamThread (WinHttpReceiveResponse)",
                [] {
                    std::lock_guard<std::mutex> lock(g_streamLock);
                    return g_stream.cancel;
                },
                [&](const std::wstring& piece) {
                    // Only text up to the last line break is parsed; the rest waits for the next
                    // piece. A line that outgrows the limit without a break is passed on as it is,
                    // so the carry stays bounded.
                    std::wstring text = lineCarry + piece;
                    const size_t lastBreak = text.find_last_of(L"\r\n");
                    if (lastBreak == std::wstring::npos && text.size() <= kAixMaxSseLineChars) {
                        lineCarry.swap(text);
                    } else {
                        const size_t cut = lastBreak == std::wstring::npos ? text.size() : lastBreak + 1;
                        lineCarry = text.substr(cut);
                        text.resize(cut);
                        collect(text);
                    }
                    // No lock is needed, as pending belongs to this thread. Returning false makes
                    // Exchange report Aborted, which in this form comes only from overflow.
                    if (pending.size() > kAixMaxPendingChars) {
                        overflow = true;
                        return false;
                    }
                    Sleep(kPieceSleepMs);
                    return true;
                }};
    int32_t status = 0;
    const End end = Exchange(endpoint, body, headers, flags, hooks, status);
    // A cancelled stream matches none of the branches below, so it keeps final status 0 and this
    // exit code unless text is lost at the end.
    DWORD exitCode = kExitOk;
    if (end == End::Complete) {
        // The last event line may come without a line break and would otherwise stay in the carry.
        collect(lineCarry);
    } else if (overflow) {
        SetFinal(kAixErrClipboard, L"Stream text not collected by the client exceeds " +
                                       std::to_wstring(kAixMaxPendingChars) + L" characters.");
        exitCode = kExitLost;
    } else if (end == End::Failed) {
        if (status >= 200 && status <= 299) {
            // A failure while reading the answer.
            if (HTP_GetLastErrorCode() != 0) {
                SetFinal(kAixErrHttp, plain::WideReplacing(HTP_GetLastErrorText()));
            } else {
                SetFinal(kAixErrDecode, AIX_GetLastError());
            }
        } else if (status != 0) {
            // The service answered outside 2xx, and Exchange has logged its status and body as
            // this thread's last error.
            SetFinal(kAixErrService, AIX_GetLastError());
        } else {
            // No status arrived. The early connection steps write only to the HTTP error state, so
            // the text is taken from there.
            SetFinal(kAixErrHttp, plain::WideReplacing(HTP_GetLastErrorText()));
        }
        exitCode = kExitFailed;
    }
    // Leftover text and the active flag change under one lock, so a client that sees the stream
    // inactive also sees its final text and status.
    std::lock_guard<std::mutex> lock(g_streamLock);
    if (!pending.empty()) {
        if (g_stream.newData) {
            // The client has not acknowledged the previous text, so the leftover cannot be
            // published. An error already recorded, such as a failed read, is kept as the more
            // useful one.
            if (g_stream.finalStatus == 0) {
                g_stream.finalStatus = kAixErrClipboard;
                g_stream.finalError = L"Stream finished, but final data lost as client wasn't ready.";
            }
            if (exitCode == kExitOk) {
                exitCode = kExitLost;
            }
        } else {
            g_stream.published.swap(pending);
            g_stream.newData = true;
        }
    }
    g_stream.active = false;
    g_stream.cancel = false;
    return exitCode;
}

// Inactive does not mean that everything was collected: the last text may be published in the same
// step, so a client should check for new data once more.
int32_t AIX_Stream_IsActive() {
    std::lock_guard<std::mutex> lock(g_streamLock);
    return g_stream.active ? 1 : 0;
}
int32_t AIX_Stream_HasNewData() {
    std::lock_guard<std::mutex> lock(g_streamLock);
    return g_stream.newData ? 1 : 0;
}
// Returns only the latest portion, not the whole answer; the client joins the portions itself.
// Reading does not clear it.
std::wstring AIX_Stream_GetText() {
    std::lock_guard<std::mutex> lock(g_streamLock);
    return g_stream.published;
}
// To be called after the text has been read: from here on the thread may replace it with the next
// portion.
void AIX_Stream_AckData() {
    std::lock_guard<std::mutex> lock(g_streamLock);
    g_stream.newData = false;
}
void AIX_Stream_Cancel() {
    INT_AIX_CancelActiveStream();
}
// 0 while the stream runs, and also after success or a cancel, so it does not tell these apart.
int32_t AIX_Stream_GetFinalStatus() {
    std::lock_guard<std::mutex> lock(g_streamLock);
    return g_stream.finalStatus;
}
std::wstring AIX_Stream_GetFinalError() {
    std::lock_guard<std::mutex> lock(g_streamLock);
    return g_stream.finalError;
}

// Only sets the request and returns at once; the result tells the caller whether there was a
// stream to wait for, which AIX_Reset uses to decide on its pause.
bool INT_AIX_CancelActiveStream() {
    std::lock_guard<std::mutex> lock(g_streamLock);
    if (g_stream.active) {
        g_stream.cancel = true;
    }
    return g_stream.active;
}

void INT_AIX_ResetStreamState() {
    std::lock_guard<std::mutex> lock(g_streamLock);
    // The handle has to be closed before the assignment below, which overwrites it with null. A
    // duplicate given to the caller stays valid.
    if (g_stream.thread != nullptr) {
        CloseHandle(g_stream.thread);  // the thread itself is not touched
    }
    g_stream = StreamState{};
}
