// Open-document registry. Each instance is owned by its application's file and used on the Office work thread.
#include "tools/office/office_documents.h"

#include "core/plain_text.h"

// Holds open documents under text ids in two parallel vectors, packed into slots 1..count. Making
// a registry only sets its options; the first add allocates the slots through INT_DocReg_Init.
// Adding takes a reference, getting hands out a further one and removing drops the registry's own.
// Removal shifts later slots, so callers should keep ids rather than slot numbers.
OfficeDocRegistry INT_DocReg_Make(const std::wstring& prefix, int32_t capacity, bool exactIds) {
    OfficeDocRegistry reg;
    reg.prefix = prefix;
    reg.capacity = capacity;
    reg.exactIds = exactIds;
    return reg;
}

void INT_DocReg_Init(OfficeDocRegistry& reg) {
    // Keeps a later add from wiping the documents already held.
    if (reg.initialised) {
        return;
    }
    reg.count = 0;
    // One extra element because slot 0 is unused: capacity 10 gives 11 elements, with slot 10 the
    // last.
    reg.ids.assign(reg.capacity + 1, std::wstring());
    reg.documents.clear();
    // Resized rather than assigned from a value, since OfficeRef cannot be copied.
    reg.documents.resize(reg.capacity + 1);
    reg.initialised = true;
}

std::wstring INT_DocReg_NewId(const OfficeDocRegistry& reg) {
    return reg.prefix + INT_Office_SecondsOfDayText() + L"_" + std::to_wstring(reg.count + 1);
}

std::wstring INT_DocReg_Add(OfficeDocRegistry& reg, IDispatch* document) {
    INT_DocReg_Init(reg);
    if (reg.count >= reg.capacity) {
        return std::wstring();
    }
    // Raised before the id is made, and INT_DocReg_NewId adds one more, so the first document's id
    // ends in "_2".
    ++reg.count;
    const std::wstring id = INT_DocReg_NewId(reg);
    reg.ids[reg.count] = id;
    // OfficeRef takes over a reference without adding one. This AddRef gives the registry its own,
    // leaving the caller's untouched.
    if (document != nullptr) {
        document->AddRef();
    }
    reg.documents[reg.count] = OfficeRef(document);
    return id;
}

int32_t INT_DocReg_AddWithId(OfficeDocRegistry& reg, IDispatch* document, const std::wstring& id) {
    INT_DocReg_Init(reg);
    if (reg.count >= reg.capacity) {
        return 0;
    }
    ++reg.count;
    reg.ids[reg.count] = id;
    if (document != nullptr) {
        document->AddRef();
    }
    reg.documents[reg.count] = OfficeRef(document);
    return reg.count;
}

int32_t INT_DocReg_Find(const OfficeDocRegistry& reg, const std::wstring& id) {
    std::wstring key = id;
    if (!reg.exactIds) {
        // Only the searched id is trimmed; stored ids are compared as they are.
        key = plain::Trim(id);
        if (key.empty()) {
            return 0;
        }
    }
    for (int32_t slot = 1; slot <= reg.count; ++slot) {
        if (reg.ids[slot] == key) {
            return slot;
        }
    }
    return 0;
}

OfficeRef INT_DocReg_Get(const OfficeDocRegistry& reg, const std::wstring& id) {
    const int32_t slot = INT_DocReg_Find(reg, id);
    // The shared reference keeps the object alive for the caller even if the slot is removed
    // meanwhile.
    return slot == 0 ? OfficeRef() : reg.documents[slot].Share();
}

int32_t INT_DocReg_Remove(OfficeDocRegistry& reg, int32_t slot) {
    // Also catches the 0 that INT_DocReg_Find gives for an unknown id, so its result can be passed
    // straight in.
    if (slot < 1 || slot > reg.count) {
        return 0;
    }
    reg.documents[slot].Reset();
    // Closes the gap in order: removing slot 1 of 3 moves 2 to 1 and 3 to 2, then slot 3 is
    // emptied and count becomes 2.
    for (int32_t i = slot; i < reg.count; ++i) {
        reg.ids[i] = std::move(reg.ids[i + 1]);
        reg.documents[i] = std::move(reg.documents[i + 1]);
    }
    // A moved-from string has unspecified content, so the freed slot is cleared explicitly.
    reg.ids[reg.count].clear();
    reg.documents[reg.count].Reset();
    --reg.count;
    return 1;
}
