// Start-up wiring of the credential parts into the settings.
#include "editor/editor_cred_wiring.h"

#include <cstdint>
#include <string>

#include "core/log.h"
#include "core/plain_text.h"
#include "editor/editor_bundles.h"
#include "editor/editor_config.h"
#include "editor/editor_mail_dialogs.h"
#include "editor/editor_settings.h"
#include "editor/editor_sftp.h"
#include "json/setters.h"

namespace {

void INT_LoadMail(int32_t doc) {
    UI_SMTP_LoadFromConfigDoc(doc);
    UI_GMAIL_LoadFromConfigDoc(doc);
}

// 0 when a bundle could not be written: the save then fails instead of losing the settings.
int32_t INT_ApplyMail(int32_t doc) {
    const std::pair<const wchar_t*, std::string> bundles[] = {{L"SMTPConfigBundle", UI_SMTP_BuildConfigValue()},
                                                              {L"GmailConfigBundle", UI_GMAIL_BuildConfigValue()}};
    for (const auto& [key, value] : bundles) {
        if (W_JSON_SetStringByPath(doc, key, plain::Wide(value)) != 0) {
            MCP_Log(kLogError, "ApplyChangesToDoc: writing '" + plain::Utf8(key) + "' failed");
            return 0;
        }
    }
    return 1;
}

int32_t INT_ApplySftp(int32_t doc) {
    UI_SFTP_ApplyToDoc(doc);
    return 1;
}

}  // namespace

void UI_InstallCredentialParts() {
    EditorSettingParts parts;
    parts.loadSftp = &UI_SFTP_LoadFromConfigDoc;
    parts.applySftp = &INT_ApplySftp;
    parts.resetSftp = &UI_SFTP_ResetProfiles;
    parts.loadMail = &INT_LoadMail;
    parts.applyMail = &INT_ApplyMail;
    UI_SetSettingParts(parts);
    UI_SetSaveRunner(&UI_Save);
}
