// Registration categories: reading them from a document into the field text and writing the field text back.
// Unknown and legacy names in the field are ignored without a message.
#include "editor/editor_categories.h"

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "editor/editor_config.h"
#include "json/json.h"

namespace {

constexpr const char* kCategories[kCategoryCount] = {
    "ClipboardTools", "CloudTools", "DADover",   "DataTools",   "FileTools", "FTPTools",     "GMail",
    "IQTools",        "M365",       "MathTools", "MemoryTools", "Office",    "Picturetools", "SMTPTools",
    "SystemTools",    "Teams",      "TextTools", "TimerTools",  "TradingAI", "TradingIQ",    "WebTools"};
constexpr const char* kLegacyCategories[] = {"TaskTools", "UserTools"};

std::wstring INT_Path(const std::string& category) {
    return L"tool_registration_categories." + HTP_Utf8ToWide(category);
}

}  // namespace

const char* Cat_Name(int32_t position) {
    return position >= 0 && position < kCategoryCount ? kCategories[position] : nullptr;
}

std::string Cat_CanonicalName(const std::string& name) {
    const std::string wanted = plain::Upper(plain::Trim(name));
    for (const char* c : kCategories) {
        if (plain::Upper(c) == wanted) {
            return c;
        }
    }
    for (const char* c : kLegacyCategories) {
        if (plain::Upper(c) == wanted) {
            return c;
        }
    }
    return std::string();
}

bool Cat_IsLegacy(const std::string& name) {
    const std::string wanted = plain::Upper(plain::Trim(name));
    for (const char* c : kLegacyCategories) {
        if (plain::Upper(c) == wanted) {
            return true;
        }
    }
    return false;
}

int32_t Cat_ClampLevel(int32_t level, bool legacy) {
    if (legacy || level < 0) {
        return 0;
    }
    return level > 2 ? 2 : level;
}

int32_t Cat_GetLevel(int32_t doc, const std::string& category, int32_t defaultLevel) {
    const bool legacy = Cat_IsLegacy(category);
    int32_t result = Cat_ClampLevel(defaultLevel, legacy);
    if (doc > 0) {
        std::wstring raw = W_JSON_GetValueAsString(doc, INT_Path(category));
        const std::string upper = plain::Upper(category);
        if (raw.empty() && (upper == "CLOUDTOOLS" || upper == "PICTURETOOLS")) {
            raw = W_JSON_GetValueAsString(doc, INT_Path("DADover"));  // both were once part of DADover
        }
        if (!raw.empty()) {
            result = UI_RoundHalfEven(UI_NumericValue(raw));
        }
        result = Cat_ClampLevel(result, legacy);
    }
    return result;
}

std::string Cat_JoinCsv(const std::string& list, const std::string& item) {
    return plain::Trim(list).empty() ? list + item : list + ", " + item;
}

std::string Cat_BuildCsv(int32_t doc) {
    std::string csv;
    for (const char* c : kCategories) {
        csv = Cat_JoinCsv(csv, std::string(c) + "=" + std::to_string(Cat_GetLevel(doc, c, 2)));
    }
    return csv;
}

void Cat_WriteDefaults(int32_t doc) {
    if (doc <= 0) {
        return;
    }
    W_JSON_EnsureObjectByPath(doc, L"tool_registration_categories");
    for (const char* c : kCategories) {
        W_JSON_ObjectSetNumberByPath(doc, INT_Path(c), 2);
    }
}

void Cat_ApplyCsv(int32_t doc, const std::string& text) {
    if (doc <= 0) {
        return;
    }
    Cat_WriteDefaults(doc);
    const std::string all = plain::Trim(text);
    size_t from = 0;
    while (!all.empty() && from <= all.size()) {
        const size_t comma = all.find(',', from);
        const std::string item =
            plain::Trim(all.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        from = comma == std::string::npos ? all.size() + 1 : comma + 1;
        const size_t eq = item.find('=');
        if (item.empty() || eq == std::string::npos || eq == 0) {
            continue;
        }
        const std::string category = Cat_CanonicalName(plain::Trim(item.substr(0, eq)));
        if (category.empty() || Cat_IsLegacy(category)) {
            continue;
        }
        const double value = UI_NumericValue(HTP_Utf8ToWide(plain::Trim(item.substr(eq + 1))));
        W_JSON_ObjectSetNumberByPath(doc, INT_Path(category), Cat_ClampLevel(UI_RoundHalfEven(value), false));
    }
}
