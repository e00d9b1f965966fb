// Trading profile files: one JSON file per named profile and venue, every value a string. Schema version 2 nests
// the settings under "profile"; the older flat layout is migrated on load. The normaliser stamps the meta data,
// fills the defaults and keeps a file from arming live trading: a stored promotion stage of "live_enabled" and a
// stored live warning answer of "acknowledged" are never kept, so only the user's own arming in this process
// (the live gate) can switch live on. Any thread, on documents the caller owns.
#pragma once

#include <cstdint>
#include <string>

// Trimmed; "Default" when empty; \ / : * ? < > | and the double quote as "_"; a final ".json" (any case) and then
// a final "." dropped when the name is longer than five characters.
std::string INT_KT_SanitizeProfileName(const std::string& name);
// The program folder + "Profiles\Trading\" + the venue's display name + "\", created level by level.
std::string INT_KT_ProfileFolder();
std::string INT_KT_ProfilePath(const std::string& name);
std::string INT_KT_VenueEnabledKey();   // "profile.venue.<venue key>.enabled"
std::string INT_KT_ProfileTimeStamp();  // now, local: mm-dd-yyyy hh:mm:ss

// The count at "profile.meta.schema_version"; 0 for no document or an empty value.
int32_t INT_KT_ProfileSchemaVersion(int32_t doc);
// Copies the trimmed older value to the v2 path when the v2 path is empty and the older value is not.
void INT_KT_ProfileMigrateKey(int32_t doc, const std::string& olderKey, const std::string& v2Path);
// 1 when the document was below schema version 2 and was migrated; 0 otherwise.
int32_t INT_KT_ProfileMigrateToV2(int32_t doc, const std::string& name);
void INT_KT_ProfileEnsureDefaults(int32_t doc, const std::string& name);

// The state of a profile file on disk. A file that exists but cannot be read or parsed is kProfileUnreadable:
// callers report it and leave the file as it is, never replacing it with defaults.
enum class KT_ProfileFile { kMissing, kUnreadable, kLoaded };
// Reads and parses the file; doc receives the new document (0 unless kLoaded), which the caller frees. A root
// that is not an object, or a "profile" member that is not one, makes the file unreadable.
KT_ProfileFile INT_KT_ProfileReadFile(const std::string& path, int32_t& doc);
// Writes the document compactly in one atomic swap; replace 0 leaves an existing file as it is. 1 when the file
// holds the document afterwards; on failure an earlier file is untouched.
int32_t INT_KT_ProfileWriteFile(const std::string& path, int32_t doc, int32_t replace);
