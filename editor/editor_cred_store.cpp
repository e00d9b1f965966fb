// Shared rules of the credential code.
#include "editor/editor_cred_store.h"

#include "config/key_store.h"
#include "core/plain_text.h"
#include "editor/editor_config.h"

bool UI_IsUndecipheredSecret(const std::string& value) {
    return MCP_KeyStore_IsCryptedValue(value);
}

int32_t UI_LeadingInt(const std::string& text) {
    return UI_RoundHalfEven(UI_NumericValue(plain::Wide(text)));
}
