// Shape checks of credentials; stateless.
#include "config/key_plausibility.h"

#include "config/config_internal.h"
#include "core/plain_text.h"

namespace {

bool INT_StartsWithUpper(const std::string& value, const char* prefix) {
    return plain::Upper(value).rfind(prefix, 0) == 0;
}

}  // namespace

int32_t MCPV_IsPrintableAscii(const std::string& text) {
    if (text.empty())
        return 0;
    for (unsigned char c : text) {
        if (c < 32 || c > 126)
            return 0;
    }
    return 1;
}

int32_t MCPV_IsPlausibleKeyForPath(const std::string& value, const std::string& service, const std::string& path) {
    const std::string v = plain::Trim(value);
    if (v.empty() || !MCPV_IsPrintableAscii(v))
        return 0;
    const std::string a = plain::Upper(plain::Trim(service));
    const std::string b = plain::Upper(plain::Trim(path));
    auto names = [&](const char* word) {
        return a.find(word) != std::string::npos || b.find(word) != std::string::npos;
    };
    if (names("OPENROUTER"))
        return INT_StartsWithUpper(v, "SK-OR-") ? 1 : 0;
    if (names("OPENAI"))
        return INT_StartsWithUpper(v, "SK-") ? 1 : 0;
    return 1;
}

int32_t MCPV_IsPlausibleServiceKey(const std::string& value, const std::string& provider) {
    const std::string v = plain::Trim(value);
    if (v.empty() || !MCPV_IsPrintableAscii(v))
        return 0;
    const std::string p = plain::Upper(plain::Trim(provider));
    if (p == "OPENAI")
        return INT_StartsWithUpper(v, "SK-") ? 1 : 0;
    if (p == "OPENROUTER")
        return INT_StartsWithUpper(v, "SK-OR-") ? 1 : 0;
    return 1;
}
