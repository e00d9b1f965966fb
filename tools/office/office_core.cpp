// Office automation core. Module state lives in the unnamed namespace below; it is created on first use and read
// and written only on the Office work thread (see office_core.h), so it needs no lock of its own. The work
// thread's queue is the one piece shared with other threads, guarded by g_Queue.lock.
#include "tools/office/office_core.h"

#include <cmath>
#include <condition_variable>
#include <cwchar>
#include <mutex>

#include "core/com_apartment.h"
#include "core/plain_text.h"
#include "json/getters.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/office/office_detect.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"

namespace {

constexpr int32_t kDefaultTimeoutMs = 30000;
constexpr int32_t kMinTimeoutMs = 5000;
constexpr int32_t kMaxTimeoutMs = 120000;

struct OfficeState {
    bool initialised = false;
    int32_t timeoutMs = kDefaultTimeoutMs;  // stored and returned; no operation waits on it
    std::wstring lastError;
    int32_t visible = 0;
};
OfficeState g_State;

OfficeAppFactoryFn g_AppFactory = nullptr;  // nullptr: real COM activation
OutlookSession g_Outlook;

// --- the work thread

// Guarded by `lock`: the pending work and its completion. `serial` keeps callers from different threads from
// overlapping: each holds it for its whole call.
struct WorkQueue {
    std::mutex serial;
    std::mutex lock;
    std::condition_variable done;
    const std::function<void()>* pending = nullptr;
    bool finished = false;
    HANDLE wake = nullptr;  // auto-reset event the thread waits on while it pumps messages
    DWORD threadId = 0;
    std::once_flag started;
};
WorkQueue g_Queue;

DWORD WINAPI OfficeThreadMain(LPVOID) {
    // The thread enters its apartment with the first application object (INT_Office_CreateAppObject), which then
    // lives here for the whole run. Not before: the process's first single-threaded apartment makes Wine start its
    // desktop process, and the detection the tool registration runs here must not wait for that.
    for (;;) {
        const DWORD wait = MsgWaitForMultipleObjects(1, &g_Queue.wake, FALSE, INFINITE, QS_ALLINPUT);
        if (wait == WAIT_FAILED) {
            Sleep(10);  // not expected with a valid event; keeps a broken wait from spinning
            continue;
        }
        if (wait == WAIT_OBJECT_0 + 1) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            continue;
        }
        const std::function<void()>* work = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_Queue.lock);
            work = g_Queue.pending;
        }
        if (work == nullptr) {
            continue;
        }
        try {
            (*work)();
        } catch (...) {
            MCP_Log(kLogError, L"INT_Office_RunOnThread: Office work ended with an exception");
        }
        {
            std::lock_guard<std::mutex> guard(g_Queue.lock);
            g_Queue.pending = nullptr;
            g_Queue.finished = true;
        }
        g_Queue.done.notify_all();
    }
}

void StartThread() {
    g_Queue.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_Queue.wake == nullptr) {
        const DWORD err = GetLastError();
        MCP_Log(kLogError, "INT_Office_RunOnThread: CreateEventW failed, code " + std::to_string(err));
        return;  // no thread: Office work then runs on the calling thread
    }
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &OfficeThreadMain, nullptr, 0, &id);
    if (thread == nullptr) {
        const DWORD err = GetLastError();
        MCP_Log(kLogError, "INT_Office_RunOnThread: CreateThread failed, code " + std::to_string(err));
        return;
    }
    g_Queue.threadId = id;
    CloseHandle(thread);  // it runs until the process ends
}

// --- VARIANT handling

VARIANT ToVariant(const OfficeArg& arg) {
    VARIANT v;
    VariantInit(&v);
    switch (arg.kind) {
        case OfficeArg::Kind::kText:
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocStringLen(arg.text.data(), static_cast<UINT>(arg.text.size()));
            break;
        case OfficeArg::Kind::kInt:
            v.vt = VT_I4;
            v.lVal = arg.number;
            break;
        case OfficeArg::Kind::kBool:
            v.vt = VT_BOOL;
            v.boolVal = arg.number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case OfficeArg::Kind::kObject:
            v.vt = VT_DISPATCH;
            v.pdispVal = arg.object;
            if (arg.object != nullptr) {
                arg.object->AddRef();
            }
            break;
        case OfficeArg::Kind::kOmitted:
            v.vt = VT_ERROR;
            v.scode = DISP_E_PARAMNOTFOUND;
            break;
    }
    return v;
}

// One Invoke. Positional arguments go into DISPPARAMS last-first, as Automation expects. On failure `op` is
// marked and `result` stays VT_EMPTY.
bool Invoke(OfficeOp& op,
            IDispatch* obj,
            const wchar_t* member,
            WORD kind,
            const std::vector<OfficeArg>& args,
            VARIANT* result) {
    if (result != nullptr) {
        VariantInit(result);
    }
    if (obj == nullptr) {
        op.failed = true;
        op.hr = E_POINTER;
        op.member = member;
        return false;
    }
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    HRESULT hr = obj->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &id);
    if (SUCCEEDED(hr)) {
        std::vector<VARIANT> slots;
        slots.reserve(args.size());
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            slots.push_back(ToVariant(*it));
        }
        DISPPARAMS params = {};
        params.cArgs = static_cast<UINT>(slots.size());
        params.rgvarg = slots.empty() ? nullptr : slots.data();
        DISPID putId = DISPID_PROPERTYPUT;
        if (kind == DISPATCH_PROPERTYPUT) {
            params.cNamedArgs = 1;
            params.rgdispidNamedArgs = &putId;
        }
        EXCEPINFO info = {};
        UINT argErr = 0;
        hr = obj->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, kind, &params, result, &info, &argErr);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        for (VARIANT& v : slots) {
            VariantClear(&v);
        }
    }
    if (FAILED(hr)) {
        op.failed = true;
        op.hr = hr;
        op.member = member;
        if (result != nullptr) {
            VariantClear(result);
        }
        return false;
    }
    return true;
}

OfficeRef ObjectOf(VARIANT& v) {
    OfficeRef ref;
    if (v.vt == VT_DISPATCH && v.pdispVal != nullptr) {
        ref = OfficeRef(v.pdispVal);
        v.vt = VT_EMPTY;  // ownership moved into the ref
        v.pdispVal = nullptr;
    }
    VariantClear(&v);
    return ref;
}

// Calls whose value is used are made as VB does (method and property get together): Office members that the
// object model declares as parameterised properties ("Worksheets(1)", "Content") then answer either way.
constexpr WORD kCallForValue = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

}  // namespace

// --- OfficeRef and OfficeArg

OfficeRef& OfficeRef::operator=(OfficeRef&& other) noexcept {
    if (this != &other) {
        Reset();
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}

void OfficeRef::Reset() {
    if (p_ != nullptr) {
        p_->Release();
        p_ = nullptr;
    }
}

IDispatch* OfficeRef::Detach() {
    IDispatch* p = p_;
    p_ = nullptr;
    return p;
}

OfficeRef OfficeRef::Share() const {
    if (p_ != nullptr) {
        p_->AddRef();
    }
    return OfficeRef(p_);
}

OfficeArg OfficeArg::Text(const std::wstring& t) {
    OfficeArg a;
    a.kind = Kind::kText;
    a.text = t;
    return a;
}
OfficeArg OfficeArg::Int(int32_t n) {
    OfficeArg a;
    a.kind = Kind::kInt;
    a.number = n;
    return a;
}
OfficeArg OfficeArg::Bool(bool b) {
    OfficeArg a;
    a.kind = Kind::kBool;
    a.number = b ? 1 : 0;
    return a;
}
OfficeArg OfficeArg::Object(IDispatch* o) {
    OfficeArg a;
    a.kind = Kind::kObject;
    a.object = o;
    return a;
}
OfficeArg OfficeArg::Omitted() {
    return OfficeArg{};
}

// --- module state

int32_t INT_Office_InitState() {
    g_State.timeoutMs = kDefaultTimeoutMs;
    g_State.lastError.clear();
    g_State.visible = 0;
    INT_Office_ResetDetectionCaches();
    g_State.initialised = true;
    return 1;
}

void INT_Office_EnsureInit() {
    if (!g_State.initialised) {
        INT_Office_InitState();
    }
}

int32_t INT_Office_SetTimeout(int32_t milliseconds) {
    INT_Office_EnsureInit();
    g_State.timeoutMs = milliseconds < kMinTimeoutMs   ? kMinTimeoutMs
                        : milliseconds > kMaxTimeoutMs ? kMaxTimeoutMs
                                                       : milliseconds;
    return 1;
}

int32_t INT_Office_GetTimeout() {
    INT_Office_EnsureInit();
    return g_State.timeoutMs;
}

int32_t INT_Office_SetVisible(int32_t flag) {
    INT_Office_EnsureInit();
    g_State.visible = flag != 0 ? 1 : 0;
    return 1;
}

int32_t INT_Office_GetVisible() {
    INT_Office_EnsureInit();
    return g_State.visible;
}

void INT_Office_SetLastError(const std::wstring& text) {
    INT_Office_EnsureInit();
    g_State.lastError = plain::Trim(text);
    if (!g_State.lastError.empty()) {
        MCP_Log(kLogError, L"Office: " + g_State.lastError);
    }
}

std::wstring INT_Office_GetLastError() {
    INT_Office_EnsureInit();
    return g_State.lastError;
}

// --- work thread

void INT_Office_RunOnThread(const std::function<void()>& work) {
    std::call_once(g_Queue.started, &StartThread);
    if (g_Queue.threadId == 0 || GetCurrentThreadId() == g_Queue.threadId) {
        work();  // already on the Office thread (or it could not be started: run where we are)
        return;
    }
    std::lock_guard<std::mutex> serial(g_Queue.serial);
    std::unique_lock<std::mutex> guard(g_Queue.lock);
    g_Queue.pending = &work;
    g_Queue.finished = false;
    SetEvent(g_Queue.wake);
    g_Queue.done.wait(guard, [] { return g_Queue.finished; });
}

// --- application objects

OfficeAppFactoryFn Office_SetAppFactory(OfficeAppFactoryFn fn) {
    OfficeAppFactoryFn old = g_AppFactory;
    g_AppFactory = fn;
    return old;
}

IDispatch* INT_Office_CreateAppObject(const std::wstring& progId) {
    IDispatch* object = nullptr;
    if (g_AppFactory != nullptr) {
        if (FAILED(g_AppFactory(progId, &object))) {
            object = nullptr;
        }
        return object;
    }
    if (!COM_EnsureThreadApartment()) {
        return nullptr;
    }
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) {
        return nullptr;
    }
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&object)))) {
        return nullptr;
    }
    return object;
}

// --- late-bound calls

OfficeRef INT_Office_GetObject(OfficeOp& op, IDispatch* obj, const wchar_t* member) {
    VARIANT v;
    Invoke(op, obj, member, DISPATCH_PROPERTYGET, {}, &v);
    return ObjectOf(v);
}

OfficeRef INT_Office_CallObject(OfficeOp& op,
                                IDispatch* obj,
                                const wchar_t* member,
                                const std::vector<OfficeArg>& args) {
    VARIANT v;
    Invoke(op, obj, member, kCallForValue, args, &v);
    return ObjectOf(v);
}

int32_t INT_Office_GetInt(OfficeOp& op, IDispatch* obj, const wchar_t* member) {
    VARIANT v;
    int32_t value = 0;
    if (Invoke(op, obj, member, DISPATCH_PROPERTYGET, {}, &v) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4))) {
        value = v.lVal;
    }
    VariantClear(&v);
    return value;
}

bool INT_Office_GetVariant(OfficeOp& op, IDispatch* obj, const wchar_t* member, VARIANT* value) {
    return Invoke(op, obj, member, DISPATCH_PROPERTYGET, {}, value);
}

std::wstring INT_Office_VariantText(const VARIANT& value) {
    if (value.vt == VT_ERROR || (value.vt & VT_ARRAY) != 0 || value.vt == VT_EMPTY || value.vt == VT_NULL) {
        return std::wstring();
    }
    VARIANT copy;
    VariantInit(&copy);
    std::wstring text;
    if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR)) &&
        copy.bstrVal != nullptr) {
        text.assign(copy.bstrVal, SysStringLen(copy.bstrVal));
    }
    VariantClear(&copy);
    return text;
}

std::wstring INT_Office_GetText(OfficeOp& op, IDispatch* obj, const wchar_t* member) {
    VARIANT v;
    std::wstring text;
    if (Invoke(op, obj, member, DISPATCH_PROPERTYGET, {}, &v)) {
        text = INT_Office_VariantText(v);
    }
    VariantClear(&v);
    return text;
}

void INT_Office_Put(OfficeOp& op, IDispatch* obj, const wchar_t* member, const OfficeArg& value) {
    Invoke(op, obj, member, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

bool INT_Office_Call(OfficeOp& op, IDispatch* obj, const wchar_t* member, const std::vector<OfficeArg>& args) {
    VARIANT v;
    bool truth = false;
    if (Invoke(op, obj, member, DISPATCH_METHOD, args, &v) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BOOL))) {
        truth = v.boolVal != VARIANT_FALSE;
    }
    VariantClear(&v);
    return truth;
}

std::wstring INT_Office_FailureDescription(const OfficeOp& op) {
    if (!op.failed) {
        return std::wstring();
    }
    switch (op.hr) {
        case E_OUTOFMEMORY:
            return L"Out of memory";
        case DISP_E_BADINDEX:
            return L"Subscript out of range";
        default:
            return L"Object error";
    }
}

OutlookSession& INT_Outlook_Session() {
    return g_Outlook;
}

void INT_Outlook_ResetConnection() {
    g_Outlook.ns.Reset();
    g_Outlook.application.Reset();
    g_Outlook.connected = 0;
}

// --- tool arguments

// `name` as a path of the request first (older clients send values at the top level), then, for a plain name, under
// the tool arguments, "arguments" and "params". Trimmed; a blank value or an object counts as absent.
std::wstring INT_Office_GetArgText(int32_t request, const std::wstring& name, const std::wstring& defaultValue) {
    std::wstring value = plain::Trim(W_JSON_GetValueAsString(request, name));
    if (value.empty() && name.find(L'.') == std::wstring::npos) {
        for (const std::wstring& path :
             {ToolArgs::WidePath(HTP_WideToUtf8(name)), L"arguments." + name, L"params." + name}) {
            value = plain::Trim(W_JSON_GetValueAsString(request, path));
            if (!value.empty()) {
                break;
            }
        }
    }
    return value.empty() ? defaultValue : value;
}

// The leading number of the text, rounded half to even; 0 when the text does not start with one.
int32_t INT_Office_GetArgInt(int32_t request, const std::wstring& name, int32_t defaultValue) {
    const std::wstring text = INT_Office_GetArgText(request, name, L"");
    if (text.empty()) {
        return defaultValue;
    }
    // Only a plain decimal prefix counts ("12abc" is 12); hexadecimal, "inf" and "nan" are not numbers here.
    size_t i = 0;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        ++i;
    }
    const size_t digitsFrom = i;
    while (i < text.size() && ((text[i] >= L'0' && text[i] <= L'9') || text[i] == L'.')) {
        ++i;
    }
    if (i == digitsFrom || (i == digitsFrom + 1 && text[digitsFrom] == L'.')) {
        return 0;
    }
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-')) {
            ++j;
        }
        if (j < text.size() && text[j] >= L'0' && text[j] <= L'9') {
            i = j;
            while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
                ++i;
            }
        }
    }
    const std::wstring prefix = text.substr(0, i);
    double number = wcstod(prefix.c_str(), nullptr);
    if (number > 2147483647.0) {
        number = 2147483647.0;
    } else if (number < -2147483648.0) {
        number = -2147483648.0;
    }
    return static_cast<int32_t>(nearbyint(number));  // the default rounding mode: halves to even
}

// --- results

int32_t INT_Office_SuccessResult(const std::wstring& tool, const std::wstring& data) {
    return MCP_IO_CompletedResponseW(L"{ \"tool\": " + INT_Office_Quote(tool) +
                                     L", \"status\": \"success\", \"data\": " + data + L" }");
}

int32_t INT_Office_ErrorResult(const std::wstring& tool, const std::wstring& code, const std::wstring& message) {
    return MCP_IO_CompletedResponseW(L"{ \"tool\": " + INT_Office_Quote(tool) + L", \"status\": \"error\", \"code\": " +
                                     INT_Office_Quote(code) + L", \"message\": " + INT_Office_Quote(message) + L" }");
}

int32_t INT_Office_Answer(const std::wstring& tool, int32_t ok, const std::wstring& data) {
    return ok != 0 ? INT_Office_SuccessResult(tool, data)
                   : INT_Office_ErrorResult(tool, L"FAILED", INT_Office_GetLastError());
}

int32_t INT_Office_MissingParam(const std::wstring& tool, const std::wstring& param) {
    return INT_Office_ErrorResult(tool, L"MISSING_PARAM", param + L" is required");
}

std::wstring INT_Office_JsonEscape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 8);
    for (const wchar_t c : text) {
        switch (c) {
            case L'"':
                out += L"\\\"";
                break;
            case L'\\':
                out += L"\\\\";
                break;
            case 8:
                out += L"\\b";
                break;
            case L'\n':
                out += L"\\n";
                break;
            case L'\r':
                out += L"\\r";
                break;
            case L'\t':
                out += L"\\t";
                break;
            default:
                if (c < 32) {
                    wchar_t buf[8];
                    swprintf(buf, 8, L"\\u%04X", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// --- text helpers

bool INT_Office_FileExists(const std::wstring& path) {
    if (path.find_first_of(L"*?") != std::wstring::npos) {
        return false;  // a pattern would let the search match some other file
    }
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring INT_Office_Quote(const std::wstring& text) {
    return L"\"" + INT_Office_JsonEscape(text) + L"\"";
}

std::wstring INT_Office_SecondsOfDayText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int64_t ms = now.wHour * 3600000LL + now.wMinute * 60000LL + now.wSecond * 1000LL + now.wMilliseconds;
    std::wstring text = std::to_wstring(ms / 1000);
    int64_t frac = ms % 1000;
    if (frac != 0) {
        std::wstring digits = std::to_wstring(1000 + frac).substr(1);  // three digits
        while (!digits.empty() && digits.back() == L'0') {
            digits.pop_back();
        }
        text += L"." + digits;
    }
    return text;
}

// --- outward wrappers

int32_t Office_Init() {
    return INT_Office_Sync([&] { return INT_Office_InitState(); });
}

std::wstring Office_GetLastError() {
    return INT_Office_Sync([&] { return INT_Office_GetLastError(); });
}

int32_t Office_SetTimeout(int32_t milliseconds) {
    return INT_Office_Sync([&] { return INT_Office_SetTimeout(milliseconds); });
}

int32_t Office_GetTimeout() {
    return INT_Office_Sync([&] { return INT_Office_GetTimeout(); });
}

int32_t Office_SetVisible(int32_t flag) {
    return INT_Office_Sync([&] { return INT_Office_SetVisible(flag); });
}

int32_t Office_GetVisible() {
    return INT_Office_Sync([&] { return INT_Office_GetVisible(); });
}
