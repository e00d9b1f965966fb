// The request-object registry. The registry lock (a critical section made by HTP_Initialize, INT_HTP_RegistryLock)
// guards g_entries, g_slots and every entry's header list; a request runs outside it.
// Each entry carries a generation that changes whenever the entry is freed, so an execution that outlives its
// object (freed and taken by a new one meanwhile) never writes its result into the new object.
#include "net/request_registry.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "net/http_headers.h"
#include "net/http_internal.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "core/plain_text.h"

namespace {

struct RequestObject {
    int32_t methodSlot = 0;
    int32_t urlSlot = 0;
    int32_t bodySlot = 0;
    int32_t responseSlot = 0;
    std::unique_ptr<std::vector<HTP_HeaderEntry>> headers;  // null when the object has no list
    int32_t status = 0;
    int32_t inUse = 0;
    uint32_t generation = 0;  // changes on every free; survives the clearing of the entry
};

std::vector<RequestObject> g_entries;                // entry h is element h - 1; never shrinks
std::unique_ptr<std::vector<std::wstring>> g_slots;  // slot s is element s - 1; made on first use

// Holds the registry lock for its lifetime; `held` is false when the set-up could not make the lock.
class RegistryLock {
  public:
    RegistryLock() : cs_(INT_HTP_RegistryLock()) {
        if (cs_ != nullptr) {
            EnterCriticalSection(cs_);
        }
    }
    ~RegistryLock() {
        if (cs_ != nullptr) {
            LeaveCriticalSection(cs_);
        }
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool held() const { return cs_ != nullptr; }

  private:
    CRITICAL_SECTION* cs_;
};

// The object in use under handle, or nullptr. Called with the lock held.
RequestObject* INT_FindInUse(int32_t handle) {
    if (handle < 1 || static_cast<size_t>(handle) > g_entries.size()) {
        return nullptr;
    }
    RequestObject& entry = g_entries[static_cast<size_t>(handle - 1)];
    return entry.inUse == 1 ? &entry : nullptr;
}

void INT_SetSlot(int32_t slot, const std::wstring& text) {
    if (g_slots && slot >= 1 && static_cast<size_t>(slot) <= g_slots->size()) {
        (*g_slots)[static_cast<size_t>(slot - 1)] = text;
    }
}

void INT_SetTextSlot(int32_t handle, int32_t RequestObject::*slot, const std::string& utf8) {
    HTP_EnsureInitialized();
    const std::wstring text = HTP_Utf8ToWide(utf8);
    RegistryLock lock;
    if (!lock.held()) {
        return;
    }
    RequestObject* object = INT_FindInUse(handle);
    if (object != nullptr) {
        INT_SetSlot(object->*slot, text);
    }
}

}  // namespace

std::wstring INT_HTP_GetSlotText(int32_t slot) {
    if (!g_slots || slot < 1 || static_cast<size_t>(slot) > g_slots->size()) {
        return std::wstring();
    }
    return (*g_slots)[static_cast<size_t>(slot - 1)];
}

std::string INT_HTP_GetSlotUtf8(int32_t slot) {
    return HTP_WideToUtf8(INT_HTP_GetSlotText(slot));
}

int32_t HTP_NewRequest() {
    HTP_EnsureInitialized();
    RegistryLock lock;
    if (!lock.held()) {
        return 0;
    }
    try {
        if (!g_slots) {
            g_slots = std::make_unique<std::vector<std::wstring>>();
        }
        size_t index = 0;
        while (index < g_entries.size() && g_entries[index].inUse == 1) {
            ++index;
        }
        if (index == g_entries.size()) {
            g_entries.emplace_back();
        }
        const int32_t h = static_cast<int32_t>(index + 1);
        if (g_slots->size() < static_cast<size_t>(4 * h)) {
            g_slots->resize(static_cast<size_t>(4 * h));
        }
        RequestObject& entry = g_entries[index];
        const uint32_t generation = entry.generation;
        entry = RequestObject{};
        entry.generation = generation;
        entry.methodSlot = 4 * h - 3;
        entry.urlSlot = 4 * h - 2;
        entry.bodySlot = 4 * h - 1;
        entry.responseSlot = 4 * h;
        for (int32_t slot = entry.methodSlot; slot <= entry.responseSlot; ++slot) {
            INT_SetSlot(slot, std::wstring());
        }
        entry.headers = std::make_unique<std::vector<HTP_HeaderEntry>>();
        entry.inUse = 1;
        return h;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void HTP_SetRequestMethod(int32_t handle, const std::string& methodUtf8) {
    INT_SetTextSlot(handle, &RequestObject::methodSlot, methodUtf8);
}

void HTP_SetRequestUrl(int32_t handle, const std::string& urlUtf8) {
    INT_SetTextSlot(handle, &RequestObject::urlSlot, urlUtf8);
}

void HTP_SetRequestBody(int32_t handle, const std::string& bodyUtf8) {
    INT_SetTextSlot(handle, &RequestObject::bodySlot, bodyUtf8);
}

void HTP_AddRequestHeader(int32_t handle, const std::string& name, const std::string& value) {
    HTP_EnsureInitialized();
    RegistryLock lock;
    if (!lock.held()) {
        return;
    }
    RequestObject* object = INT_FindInUse(handle);
    if (object == nullptr) {
        return;
    }
    try {
        if (!object->headers) {
            object->headers = std::make_unique<std::vector<HTP_HeaderEntry>>();
        }
        HTP_HeaderEntry entry{};
        INT_HTP_FillHeaderEntry(entry, plain::AnsiToWide(name), plain::AnsiToWide(value));
        object->headers->push_back(entry);
    } catch (const std::bad_alloc&) {
        // a header that cannot be allocated is left out
    }
}

bool HTP_ExecuteRequest(int32_t handle) {
    HTP_EnsureInitialized();
    std::string method;
    std::string url;
    std::string body;
    HTP_HeaderArray headers;
    uint32_t generation = 0;
    {
        RegistryLock lock;
        if (!lock.held()) {
            return false;
        }
        RequestObject* object = INT_FindInUse(handle);
        if (object == nullptr) {
            return false;
        }
        method = INT_HTP_GetSlotUtf8(object->methodSlot);
        url = INT_HTP_GetSlotUtf8(object->urlSlot);
        body = INT_HTP_GetSlotUtf8(object->bodySlot);
        if (object->headers) {
            headers = *object->headers;
        }
        generation = object->generation;
    }
    std::string response;
    std::string contentType;
    int32_t status = HTP_Request(method, url, body.empty() ? nullptr : body.data(), body.size(), 0, -1, headers,
                                 response, contentType);
    if (status == 0 && HTP_GetLastStatusCode() > 0) {
        status = HTP_GetLastStatusCode();  // the object keeps non-2xx statuses too
    }
    const std::wstring text = HTP_Utf8ToWide(response);
    {
        RegistryLock lock;
        RequestObject* object = lock.held() ? INT_FindInUse(handle) : nullptr;
        if (object != nullptr && object->generation == generation) {
            object->status = status;
            INT_SetSlot(object->responseSlot, text);
        }
    }
    HTP_ThreadState& st = INT_HTP_State();
    st.lastBodyBytes = response;
    st.lastBodyText = text;
    st.lastContentType = contentType;
    return status > 0;
}

int32_t HTP_GetRequestStatus(int32_t handle) {
    // The table may grow on another thread, so even this one read takes the lock.
    RegistryLock lock;
    if (!lock.held() || handle < 1 || static_cast<size_t>(handle) > g_entries.size()) {
        return 0;
    }
    return g_entries[static_cast<size_t>(handle - 1)].status;
}

std::string HTP_GetRequestResponse(int32_t handle) {
    HTP_EnsureInitialized();
    RegistryLock lock;
    if (!lock.held()) {
        return std::string();
    }
    RequestObject* object = INT_FindInUse(handle);
    return object != nullptr ? INT_HTP_GetSlotUtf8(object->responseSlot) : std::string();
}

void HTP_FreeRequest(int32_t handle) {
    HTP_EnsureInitialized();
    RegistryLock lock;
    if (!lock.held()) {
        return;
    }
    RequestObject* object = INT_FindInUse(handle);
    if (object == nullptr) {
        return;
    }
    for (int32_t slot : {object->methodSlot, object->urlSlot, object->bodySlot, object->responseSlot}) {
        if (slot > 0) {
            INT_SetSlot(slot, std::wstring());
        }
    }
    const uint32_t generation = object->generation + 1;
    *object = RequestObject{};
    object->generation = generation;
}
