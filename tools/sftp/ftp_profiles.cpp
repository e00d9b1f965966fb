// The five SFTP profile slots of FTPTools: configuration keys "ftp_tools.profileN.<field>" (slot 1 falling back
// to the legacy "ftp_tools.primary.<field>"), name resolution with misspelling correction, the selection that an
// MCP session keeps, and credential lookup. Reads the configuration and the key store afresh on every call and
// keeps no state; the session table is touched only through the server's own locked accessors.
#include "tools/sftp/ftp_profiles.h"

#include <algorithm>
#include <cmath>

#include "config/credentials.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "server/sessions.h"
#include "tools/sftp/ftp_common.h"
#include "tools/sftp/ftp_pool.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

constexpr int32_t kNoCandidate = 32767;
const std::string kProfileArg = INT_FTP_ArgPaths({"profile"}, "arguments.profile|params.profile|profile");
// The server's own session id (in the request's meta) wins over one the client passes.
const std::string kSessionArg =
    "meta.session_id|" + INT_FTP_ArgPaths({"session_id"}, "arguments.session_id|params.session_id|session_id");

std::string ConfigText(const std::string& path) {
    return Trim(Utf8(MCP_Config_GetString(Wide(path))));
}

int32_t SlotOrOne(const std::string& profile) {
    const int32_t slot = INT_FTP_ParseProfileSlot(profile);
    return slot == 0 ? 1 : slot;
}

// A secret's plain value, or empty when it is missing or could not be deciphered (still "crypted-").
std::string PlainSecret(const std::string& entry) {
    const std::string value = Trim(LoadRuntimeKeyPlain(entry, entry));
    return Lower(value.substr(0, 8)) == "crypted-" ? std::string() : value;
}

std::string NormalisedSlotName(const std::string& profile) {
    return INT_FTP_ProfileSlotName(INT_FTP_ParseProfileSlot(profile));
}

}  // namespace

std::string INT_FTP_ProfileSlotName(int32_t slot) {
    if (slot < 1 || slot > kFtpProfileSlots) {
        slot = 1;
    }
    return "profile" + std::to_string(slot);
}

// 1..5 for a slot number (rounded), "profileN", "primary", "default" or an empty text; 0 for anything else.
int32_t INT_FTP_ParseProfileSlot(const std::string& profile) {
    const std::string t = Lower(Trim(profile));
    if (t.empty() || t == "primary" || t == "default") {
        return 1;
    }
    const double value = INT_FTP_LeadingNumber(t);
    if (value >= 1.0 && value <= static_cast<double>(kFtpProfileSlots)) {
        return static_cast<int32_t>(std::lround(value));
    }
    for (int32_t slot = 1; slot <= kFtpProfileSlots; ++slot) {
        if (t == INT_FTP_ProfileSlotName(slot)) {
            return slot;
        }
    }
    return 0;
}

std::string INT_FTP_ProfileDisplayName(const std::string& profile) {
    const int32_t slot = SlotOrOne(profile);
    std::string name = INT_FTP_ProfileSetting(INT_FTP_ProfileSlotName(slot), "name");
    if (!name.empty()) {
        return name;
    }
    return slot == 1 ? std::string("Primary") : "Profile " + std::to_string(slot);
}

int32_t INT_FTP_ProfileConfigured(const std::string& profile) {
    const std::string slotName = INT_FTP_ProfileSlotName(INT_FTP_ParseProfileSlot(profile));
    const std::string base = "ftp_tools." + slotName + ".";
    if (!ConfigText(base + "host").empty() || !ConfigText(base + "username").empty() ||
        !ConfigText(base + "name").empty()) {
        return 1;
    }
    return slotName == "profile1" && !ConfigText("ftp_tools.primary.host").empty() ? 1 : 0;
}

std::string INT_FTP_DefaultProfile() {
    std::string value = ConfigText("ftp_tools.default_profile");
    if (value.empty()) {
        value = "profile1";
    }
    return NormalisedSlotName(value);
}

std::string INT_FTP_ArgProfile(int32_t doc) {
    return INT_FTP_ArgText(doc, kProfileArg, "");
}

std::string INT_FTP_ArgSessionId(int32_t doc) {
    return INT_FTP_ArgText(doc, kSessionArg, "");
}

// The session table offers no position to outsiders; a found session gives 1. Finding it also counts as activity
// of that session, which a tool call of the session is.
int32_t INT_FTP_FindMcpSession(const std::string& sessionId) {
    const std::string id = Trim(sessionId);
    if (id.empty()) {
        return 0;
    }
    return MCP_Session_Touch(id).found != 0 ? 1 : 0;
}

std::string INT_FTP_GetSessionProfile(const std::string& sessionId) {
    const std::string id = Trim(sessionId);
    if (id.empty()) {
        return std::string();
    }
    const std::string selection = Trim(MCP_Session_GetSftpProfile(id));
    return selection.empty() ? std::string() : NormalisedSlotName(selection);
}

// Stores the (normalised) selection; a changed selection closes the session's pooled connections so that no
// later call reuses a connection opened for the previous profile. False when the session is unknown.
bool INT_FTP_SetSessionProfile(const std::string& sessionId, const std::string& profile) {
    const std::string id = Trim(sessionId);
    std::string selection = Trim(profile);
    if (!selection.empty()) {
        selection = NormalisedSlotName(selection);
    }
    if (INT_FTP_FindMcpSession(id) == 0) {
        return false;
    }
    const std::string previous = INT_FTP_GetSessionProfile(id);
    MCP_Session_SetSftpProfile(id, selection);
    if (previous != selection) {
        INT_FTP_PoolCloseSession(id);
    }
    return true;
}

bool INT_FTP_HasSessionProfile(const std::string& sessionId) {
    return !INT_FTP_GetSessionProfile(sessionId).empty();
}

std::string INT_FTP_ActiveProfile(int32_t doc) {
    const std::string selection = INT_FTP_GetSessionProfile(INT_FTP_ArgSessionId(doc));
    return selection.empty() ? INT_FTP_DefaultProfile() : selection;
}

std::string INT_FTP_ActiveProfileSource(int32_t doc) {
    return INT_FTP_HasSessionProfile(INT_FTP_ArgSessionId(doc)) ? "session" : "config_default";
}

int32_t INT_FTP_ProfileMatchDistance(const std::string& lowerRequested, int32_t slot, std::string& matched) {
    matched = INT_FTP_ProfileSlotName(slot);
    int32_t best = UTL_LevenshteinDistance(lowerRequested, matched);
    const std::string display = Trim(INT_FTP_ProfileDisplayName(INT_FTP_ProfileSlotName(slot)));
    const int32_t byDisplay = UTL_LevenshteinDistance(lowerRequested, Lower(display));
    if (byDisplay < best) {
        best = byDisplay;
        matched = display;
    }
    return best;
}

std::string INT_FTP_AvailableProfilesText() {
    std::string text;
    for (int32_t slot = 1; slot <= kFtpProfileSlots; ++slot) {
        if (slot > 1) {
            text += "; ";
        }
        text += std::to_string(slot) + "=" + INT_FTP_ProfileDisplayName(INT_FTP_ProfileSlotName(slot));
    }
    return text;
}

// Resolution order: default, slot number or slot name, exact display name, then the closest slot by edit
// distance when it is near enough and clearly nearer than the runner-up.
bool INT_FTP_ResolveProfileName(const std::string& requested,
                                std::string& slotName,
                                std::string& note,
                                std::string& error) {
    slotName.clear();
    note.clear();
    error.clear();
    const std::string r = Lower(Trim(requested));
    if (r.empty() || r == "default") {
        slotName = INT_FTP_DefaultProfile();
        return true;
    }
    const int32_t parsed = INT_FTP_ParseProfileSlot(r);
    if (parsed >= 1 && parsed <= kFtpProfileSlots) {
        slotName = INT_FTP_ProfileSlotName(parsed);
        if (r == "primary") {
            note = "Profile corrected from 'primary' to '" + slotName + "'.";
        }
        return true;
    }
    for (int32_t slot = 1; slot <= kFtpProfileSlots; ++slot) {
        if (Lower(Trim(INT_FTP_ProfileDisplayName(INT_FTP_ProfileSlotName(slot)))) == r) {
            slotName = INT_FTP_ProfileSlotName(slot);
            return true;
        }
    }
    int32_t bestSlot = 0, bestDistance = kNoCandidate, secondSlot = 0, secondDistance = kNoCandidate;
    std::string bestMatched;
    for (int32_t slot = 1; slot <= kFtpProfileSlots; ++slot) {
        std::string matched;
        const int32_t distance = INT_FTP_ProfileMatchDistance(r, slot, matched);
        if (distance < bestDistance) {
            secondSlot = bestSlot;
            secondDistance = bestDistance;
            bestSlot = slot;
            bestDistance = distance;
            bestMatched = matched;
        } else if (distance < secondDistance) {
            secondSlot = slot;
            secondDistance = distance;
        }
    }
    const int32_t longest = static_cast<int32_t>(std::max(r.size(), bestMatched.size()));
    const int32_t threshold = std::max(1, std::min(6, longest / 2 + 1));
    if (bestDistance > threshold) {
        error = "Unknown FTP profile '" + requested + "'. Available profiles: " + INT_FTP_AvailableProfilesText() + ".";
        return false;
    }
    if (secondDistance >= bestDistance + 2) {
        slotName = INT_FTP_ProfileSlotName(bestSlot);
        if (r != slotName) {
            note = "Profile corrected from '" + requested + "' to '" + INT_FTP_ProfileDisplayName(slotName) + "'.";
        }
        return true;
    }
    error = "Profile '" + requested +
            "' is ambiguous. Close matches: " + INT_FTP_ProfileDisplayName(INT_FTP_ProfileSlotName(bestSlot)) +
            " and " + INT_FTP_ProfileDisplayName(INT_FTP_ProfileSlotName(secondSlot)) + ".";
    return false;
}

bool INT_FTP_ResolveRequestProfile(int32_t doc, std::string& slotName, std::string& note, std::string& error) {
    std::string requested = INT_FTP_ArgProfile(doc);
    if (Trim(requested).empty()) {
        requested = INT_FTP_ActiveProfile(doc);
    }
    return INT_FTP_ResolveProfileName(requested, slotName, note, error);
}

bool INT_FTP_IsPrimarySlot(const std::string& profile) {
    return INT_FTP_ParseProfileSlot(profile) == 1;
}

std::string INT_FTP_ProfileSetting(const std::string& profile, const std::string& field) {
    const int32_t slot = SlotOrOne(profile);
    std::string value = ConfigText("ftp_tools." + INT_FTP_ProfileSlotName(slot) + "." + field);
    if (value.empty() && slot == 1) {
        value = ConfigText("ftp_tools.primary." + field);
    }
    return Trim(value);
}

std::string INT_FTP_ProfileSecretName(const std::string& profile, const std::string& name) {
    return "FTPTools_Profile" + std::to_string(SlotOrOne(profile)) + "_" + name;
}

std::string INT_FTP_PrimarySecret(const std::string& name) {
    return PlainSecret("FTPTools_Primary_" + name);
}

// Configuration first; then the slot's key-store entry (password and passphrase only); then, for slot 1, the
// legacy "FTPTools_Primary_" entries. Never logs a value.
std::string INT_FTP_ProfileCredential(const std::string& profile, const std::string& field) {
    std::string value = INT_FTP_ProfileSetting(profile, field);
    const std::string upper = Upper(field);
    if (value.empty() && (upper == "PASSWORD" || upper == "PRIVATE_KEY_PASSPHRASE")) {
        value =
            PlainSecret(INT_FTP_ProfileSecretName(profile, upper == "PASSWORD" ? "Password" : "PrivateKeyPassphrase"));
    }
    if (value.empty() && INT_FTP_IsPrimarySlot(profile)) {
        const char* legacy = upper == "PASSWORD"                    ? "Password"
                             : upper == "PRIVATE_KEY_PATH"          ? "PrivateKeyPath"
                             : upper == "PRIVATE_KEY_PASSPHRASE"    ? "PrivateKeyPassphrase"
                             : upper == "EXPECTED_HOST_FINGERPRINT" ? "ExpectedHostFingerprint"
                                                                    : nullptr;
        if (legacy != nullptr) {
            value = INT_FTP_PrimarySecret(legacy);
        }
    }
    return Trim(value);
}
