// Open-document registry: the text ids handed to clients ("WORD_45296.789_2") with the document objects they
// stand for. Word, PowerPoint and Publisher each own one instance for the whole run.
//
// An instance is Office module state, used only on the Office work thread; it has no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/office/office_core.h"

struct OfficeDocRegistry {
    std::wstring prefix;    // "WORD_", "PPT_", "PUB_"
    int32_t capacity = 0;   // 10 (Word, PowerPoint) or 100 (Publisher)
    bool exactIds = false;  // Publisher: ids compared as given, no trimming, an empty id not special
    bool initialised = false;
    int32_t count = 0;                 // slots 1..count are in use, packed in the order of adding
    std::vector<std::wstring> ids;     // element 0 unused
    std::vector<OfficeRef> documents;  // element 0 unused; the registry owns one reference per document
};

OfficeDocRegistry INT_DocReg_Make(const std::wstring& prefix, int32_t capacity, bool exactIds);
void INT_DocReg_Init(OfficeDocRegistry& reg);
// Prefix + seconds since local midnight + "_" + (count + 1).
std::wstring INT_DocReg_NewId(const OfficeDocRegistry& reg);
// Takes its own reference to `document`. The new id, or empty when the registry is full (nothing stored).
std::wstring INT_DocReg_Add(OfficeDocRegistry& reg, IDispatch* document);
// Publisher's form: the caller's id; the new slot, or 0 when full.
int32_t INT_DocReg_AddWithId(OfficeDocRegistry& reg, IDispatch* document, const std::wstring& id);
// The first slot whose id equals `id` (case-sensitive), 0 when none.
int32_t INT_DocReg_Find(const OfficeDocRegistry& reg, const std::wstring& id);
// A new reference to the document of `id`, empty when it is not held.
OfficeRef INT_DocReg_Get(const OfficeDocRegistry& reg, const std::wstring& id);
// Releases the slot's document and moves later entries down; 1, or 0 for a slot outside 1..count.
int32_t INT_DocReg_Remove(OfficeDocRegistry& reg, int32_t slot);
