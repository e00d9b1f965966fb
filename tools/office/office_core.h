// Office automation core: module state (timeout, visible setting, last error), the Office work thread, creation
// of application objects from their ProgIDs, late-bound IDispatch calls, tool-argument readers, the two result
// builders every Office handler answers with, and JSON escaping.
//
// Threads: every Office operation runs on one dedicated apartment-threaded work thread (INT_Office_RunOnThread),
// one call at a time. Application and document objects are created there and only ever used there, so they stay
// valid whatever connection thread carries the next tool call. The module state below is touched only on that
// thread, except the plain setters and getters of the outward wrappers, which also go through it.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// --- module state
int32_t INT_Office_InitState();
void INT_Office_EnsureInit();
int32_t INT_Office_SetTimeout(int32_t milliseconds);  // clamped to 5000..120000; 1
int32_t INT_Office_GetTimeout();
int32_t INT_Office_SetVisible(int32_t flag);  // 1 for any non-zero flag; 1
int32_t INT_Office_GetVisible();
// Stores the text without surrounding blanks and logs it behind "Office: " at level 1 when not empty.
void INT_Office_SetLastError(const std::wstring& text);
std::wstring INT_Office_GetLastError();

// --- the Office work thread
// Runs `work` on the Office thread and waits for it; calls from the Office thread itself run at once. Calls from
// several threads are served one after the other.
void INT_Office_RunOnThread(const std::function<void()>& work);
// The result of `fn` run on the Office thread (what the outward wrappers are made of).
template <typename Fn>
auto INT_Office_Sync(Fn&& fn) -> decltype(fn()) {
    decltype(fn()) result{};
    INT_Office_RunOnThread([&] { result = fn(); });
    return result;
}

// --- application objects
// Creates a new instance of the ProgID: S_OK and an owned reference in `out`, or a failure HRESULT and nullptr.
using OfficeAppFactoryFn = HRESULT (*)(const std::wstring& progId, IDispatch** out);
// Replaces the way instances are made (nullptr restores CLSIDFromProgID + CoCreateInstance); returns the
// previous function. The factory runs on the Office thread.
OfficeAppFactoryFn Office_SetAppFactory(OfficeAppFactoryFn fn);
// A new instance of the ProgID, or nullptr. Never attaches to a running instance.
IDispatch* INT_Office_CreateAppObject(const std::wstring& progId);

// An owned IDispatch reference: released when it goes out of scope or is reset.
class OfficeRef {
  public:
    OfficeRef() = default;
    explicit OfficeRef(IDispatch* owned) : p_(owned) {}
    OfficeRef(const OfficeRef&) = delete;
    OfficeRef& operator=(const OfficeRef&) = delete;
    OfficeRef(OfficeRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    OfficeRef& operator=(OfficeRef&& other) noexcept;
    ~OfficeRef() { Reset(); }
    void Reset();
    IDispatch* Get() const { return p_; }
    IDispatch* Detach();
    // A new owned reference to the same object.
    OfficeRef Share() const;
    explicit operator bool() const { return p_ != nullptr; }

  private:
    IDispatch* p_ = nullptr;
};

// One positional argument of a late-bound call.
struct OfficeArg {
    enum class Kind { kText, kInt, kBool, kObject, kOmitted };
    Kind kind = Kind::kOmitted;
    std::wstring text;
    int32_t number = 0;
    IDispatch* object = nullptr;  // not owned; nullptr passes an empty object reference

    static OfficeArg Text(const std::wstring& t);
    static OfficeArg Int(int32_t n);
    static OfficeArg Bool(bool b);
    static OfficeArg Object(IDispatch* o);
    static OfficeArg Omitted();
};

// The error state of one run of one operation: starts clear, keeps the last failed call.
struct OfficeOp {
    bool failed = false;
    HRESULT hr = S_OK;
    std::wstring member;  // the member of the last failed call
};

// Late-bound calls. A call on an empty object, or one whose GetIDsOfNames or Invoke fails, marks `op` and gives
// an empty result (no object, 0, empty text); nothing is thrown.
OfficeRef INT_Office_GetObject(OfficeOp& op, IDispatch* obj, const wchar_t* member);
OfficeRef INT_Office_CallObject(OfficeOp& op,
                                IDispatch* obj,
                                const wchar_t* member,
                                const std::vector<OfficeArg>& args = {});
int32_t INT_Office_GetInt(OfficeOp& op, IDispatch* obj, const wchar_t* member);
// The property read as text by COM's standard conversion (booleans as "True"/"False"); values without a text
// form (error values, arrays) give empty text.
std::wstring INT_Office_GetText(OfficeOp& op, IDispatch* obj, const wchar_t* member);
// The property's raw value (VT_EMPTY after a failure); the caller clears it.
bool INT_Office_GetVariant(OfficeOp& op, IDispatch* obj, const wchar_t* member, VARIANT* value);
// One value as text by the same conversion as INT_Office_GetText.
std::wstring INT_Office_VariantText(const VARIANT& value);
void INT_Office_Put(OfficeOp& op, IDispatch* obj, const wchar_t* member, const OfficeArg& value);
// A method call whose result is dropped. Returns the VARIANT_BOOL-style truth of the result when it has one
// (false when the call failed or returned nothing convertible).
bool INT_Office_Call(OfficeOp& op, IDispatch* obj, const wchar_t* member, const std::vector<OfficeArg>& args = {});

// The standard short English text of an operation's failure, for error texts that end in one: "Object error"
// for a failed automation call (what the operations meet in practice), "Out of memory" and "Subscript out of
// range" where COM said so; empty while `op` holds no failure.
std::wstring INT_Office_FailureDescription(const OfficeOp& op);

// --- the Outlook session: connected anew by every Outlook operation and let go at its end
struct OutlookSession {
    OfficeRef application;  // "Outlook.Application"
    OfficeRef ns;           // its "MAPI" namespace
    int32_t connected = 0;
};
OutlookSession& INT_Outlook_Session();
// Releases the namespace, then the application, and clears the connected flag.
void INT_Outlook_ResetConnection();

// --- tool arguments (request: the JSON-RPC request document)
std::wstring INT_Office_GetArgText(int32_t request, const std::wstring& name, const std::wstring& defaultValue);
int32_t INT_Office_GetArgInt(int32_t request, const std::wstring& name, int32_t defaultValue);

// --- results
int32_t INT_Office_SuccessResult(const std::wstring& tool, const std::wstring& data);
int32_t INT_Office_ErrorResult(const std::wstring& tool, const std::wstring& code, const std::wstring& message);
std::wstring INT_Office_JsonEscape(const std::wstring& text);
// A handler's answer to its operation: success with the operation's JSON text, else FAILED with the last error.
int32_t INT_Office_Answer(const std::wstring& tool, int32_t ok, const std::wstring& data);
// MISSING_PARAM "<param> is required".
int32_t INT_Office_MissingParam(const std::wstring& tool, const std::wstring& param);

// --- small text helpers of the Office files
// "\"" + escaped + "\"" with the Office escaping.
std::wstring INT_Office_Quote(const std::wstring& text);
// True when a directory search for exactly this path finds a file (not a folder).
bool INT_Office_FileExists(const std::wstring& path);
// The seconds since local midnight with milliseconds, without trailing zeros ("45296.789", "5").
std::wstring INT_Office_SecondsOfDayText();

// --- outward wrappers (run on the Office thread)
int32_t Office_Init();
std::wstring Office_GetLastError();
int32_t Office_SetTimeout(int32_t milliseconds);
int32_t Office_GetTimeout();
int32_t Office_SetVisible(int32_t flag);
int32_t Office_GetVisible();
