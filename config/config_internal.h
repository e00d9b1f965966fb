// Small text helpers shared by the files of config/ (not for other folders).
#pragma once

#include <cstdint>
#include <string>

// The decimal number at the start of the text (leading blanks skipped), rounded to the nearest integer with
// halves to even and clamped to the 32-bit range; 0 when the text does not begin with a number.
int32_t INT_CfgLeadingNumber(const std::wstring& text);
// Decimal text of a number with one leading blank when it is not negative.
std::wstring INT_CfgSigned(int64_t value);

// --- defaults shared by the default document and the loader
constexpr wchar_t kDefaultImageGenerationsEndpoint[] = L"https://api.openai.com/v1/images/generations";
constexpr wchar_t kDefaultImageEditsEndpoint[] = L"https://api.openai.com/v1/images/edits";

// Built-in state (0, 1 or 2) of a tool in the default document; -1 when the document does not list it.
int32_t INT_Config_DefaultToolState(const std::wstring& toolName);
// Adds the +4 essential mark to the 27 essential tools' flags; a missing flag starts from its default state.
void INT_Config_MarkEssentialTools(int32_t doc);
// True when "featureFlags.MemoryTools::Recall" is a number of at least 0 with bit value 4 set.
bool INT_Config_HasEssentialMarks(int32_t doc);

// The stored text (plain or protected) of a credential key in a document: the key itself, then
// "credentials."/"api_keys."/"apiKeys."/"keys." + key, then the "providers.<word>.<field>" forms by the key's
// ending ("APIKEY", "APISECRET", "APIPASSPHRASE"); empty when none holds a value.
std::string INT_Config_FindStoredCredential(int32_t doc, const std::string& key);

// --- backup names of the configuration file
// Moves `from` to the first of "<path>.bak" (slot 0), "<path>.bak.1" ... that no file holds yet, trying the slots
// from firstSlot below kConfigBackupSlots; the move never replaces a file. The new name, or empty when no move
// succeeded.
std::wstring INT_Config_MoveToFreeBackupName(const std::wstring& from, const std::wstring& path, int32_t firstSlot);
