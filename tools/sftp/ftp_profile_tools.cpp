// The three profile tools of FTPTools: ListProfiles, GetSelectedProfile and SelectProfile. None opens a
// connection or reads a secret; only SelectProfile changes state (the selection kept with the caller's session).
#include "tools/sftp/ftp_common.h"
#include "tools/sftp/ftp_profiles.h"
#include "tools/sftp/ftp_tools.h"

#include "core/plain_text.h"
#include "json/json_doc.h"

using plain::Lower;
using plain::Trim;

namespace {

constexpr const char* kDocFailed = "Could not create response document.";
constexpr const char* kSessionNotFound = "Could not find the active MCP session for FTP profile selection.";

}  // namespace

int32_t FM_FTP_ListProfiles(int32_t doc) {
    const std::string tool = "FTPTools::ListProfiles";
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    const std::string selected = INT_FTP_ActiveProfile(doc);
    const std::string fallback = INT_FTP_DefaultProfile();
    INT_FTP_SetText(out.get(), "selected_profile", selected);
    INT_FTP_SetText(out.get(), "default_profile", fallback);
    INT_FTP_SetText(out.get(), "selected_source", INT_FTP_ActiveProfileSource(doc));
    for (int32_t slot = 1; slot <= kFtpProfileSlots; ++slot) {
        const std::string name = INT_FTP_ProfileSlotName(slot);
        const std::string at = "profiles[" + std::to_string(slot - 1) + "].";
        INT_FTP_SetNumber(out.get(), at + "slot", slot);
        INT_FTP_SetText(out.get(), at + "profile", name);
        INT_FTP_SetText(out.get(), at + "display_name", INT_FTP_ProfileDisplayName(name));
        INT_FTP_SetText(out.get(), at + "host", INT_FTP_ProfileSetting(name, "host"));
        INT_FTP_SetText(out.get(), at + "username", INT_FTP_ProfileSetting(name, "username"));
        INT_FTP_SetText(out.get(), at + "auth_mode", INT_FTP_ProfileSetting(name, "auth_mode"));
        INT_FTP_SetText(out.get(), at + "remote_root", INT_FTP_ProfileSetting(name, "remote_root"));
        INT_FTP_SetNumber(out.get(), at + "configured", INT_FTP_ProfileConfigured(name));
        INT_FTP_SetNumber(out.get(), at + "is_default", name == fallback ? 1 : 0);
        INT_FTP_SetNumber(out.get(), at + "is_selected", name == selected ? 1 : 0);
    }
    INT_FTP_SetNumber(out.get(), "count", kFtpProfileSlots);
    return INT_FTP_CompleteDoc(out.release());
}

int32_t FM_FTP_GetSelectedProfile(int32_t doc) {
    const std::string tool = "FTPTools::GetSelectedProfile";
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    const std::string active = INT_FTP_ActiveProfile(doc);
    INT_FTP_SetText(out.get(), "profile", active);
    INT_FTP_SetText(out.get(), "display_name", INT_FTP_ProfileDisplayName(active));
    INT_FTP_SetText(out.get(), "source", INT_FTP_ActiveProfileSource(doc));
    INT_FTP_SetNumber(out.get(), "configured", INT_FTP_ProfileConfigured(active));
    INT_FTP_SetText(out.get(), "host", INT_FTP_ProfileSetting(active, "host"));
    INT_FTP_SetText(out.get(), "username", INT_FTP_ProfileSetting(active, "username"));
    INT_FTP_SetText(out.get(), "remote_root", INT_FTP_ProfileSetting(active, "remote_root"));
    return INT_FTP_CompleteDoc(out.release());
}

// An unresolvable profile is reported before the session is looked up.
int32_t FM_FTP_SelectProfile(int32_t doc) {
    const std::string tool = "FTPTools::SelectProfile";
    const std::string sessionId = Trim(INT_FTP_ArgSessionId(doc));
    if (sessionId.empty()) {
        return INT_FTP_Fail(tool, "SESSION_REQUIRED",
                            "SelectProfile needs an active MCP session. Initialize first, or pass an explicit "
                            "'profile' to each FTP tool call.");
    }
    const std::string requested = Trim(INT_FTP_ArgProfile(doc));
    std::string effective, note;
    if (!requested.empty() && Lower(requested) != "default") {
        std::string error;
        if (!INT_FTP_ResolveProfileName(requested, effective, note, error)) {
            return INT_FTP_Fail(tool, "INVALID_PROFILE", error);
        }
        if (!INT_FTP_SetSessionProfile(sessionId, effective)) {
            return INT_FTP_Fail(tool, "SESSION_NOT_FOUND", kSessionNotFound);
        }
    } else {
        if (!INT_FTP_SetSessionProfile(sessionId, "")) {
            return INT_FTP_Fail(tool, "SESSION_NOT_FOUND", kSessionNotFound);
        }
        effective = INT_FTP_DefaultProfile();
        note = "Session profile cleared. Using config default.";
    }
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    INT_FTP_SetText(out.get(), "profile", effective);
    INT_FTP_SetText(out.get(), "display_name", INT_FTP_ProfileDisplayName(effective));
    INT_FTP_SetText(out.get(), "source", INT_FTP_ActiveProfileSource(doc));
    INT_FTP_SetText(out.get(), "note", note);
    INT_FTP_SetNumber(out.get(), "configured", INT_FTP_ProfileConfigured(effective));
    INT_FTP_SetText(out.get(), "session_id", sessionId);
    return INT_FTP_CompleteDoc(out.release());
}
