// SFTP profiles of FTPTools (folder-internal): the five configuration slots under "ftp_tools", name resolution
// with correction of small misspellings, the per-session selection kept in the server's session table, and the
// credential lookup (configuration, then key store, then the legacy slot-1 entries).
//
// No state of its own: every routine reads the configuration afresh. The session table is reached only through
// its own locked accessors; nothing here holds that lock while calling the configuration or the pool.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kFtpProfileSlots = 5;

std::string INT_FTP_ProfileSlotName(int32_t slot);
int32_t INT_FTP_ParseProfileSlot(const std::string& profile);
std::string INT_FTP_ProfileDisplayName(const std::string& profile);
int32_t INT_FTP_ProfileConfigured(const std::string& profile);
std::string INT_FTP_DefaultProfile();
std::string INT_FTP_ArgProfile(int32_t doc);
std::string INT_FTP_ArgSessionId(int32_t doc);
int32_t INT_FTP_FindMcpSession(const std::string& sessionId);
std::string INT_FTP_GetSessionProfile(const std::string& sessionId);
bool INT_FTP_SetSessionProfile(const std::string& sessionId, const std::string& profile);
bool INT_FTP_HasSessionProfile(const std::string& sessionId);
std::string INT_FTP_ActiveProfile(int32_t doc);
std::string INT_FTP_ActiveProfileSource(int32_t doc);
bool INT_FTP_ResolveProfileName(const std::string& requested,
                                std::string& slotName,
                                std::string& note,
                                std::string& error);
bool INT_FTP_ResolveRequestProfile(int32_t doc, std::string& slotName, std::string& note, std::string& error);
int32_t INT_FTP_ProfileMatchDistance(const std::string& lowerRequested, int32_t slot, std::string& matched);
std::string INT_FTP_AvailableProfilesText();
bool INT_FTP_IsPrimarySlot(const std::string& profile);
std::string INT_FTP_ProfileSetting(const std::string& profile, const std::string& field);
std::string INT_FTP_ProfileSecretName(const std::string& profile, const std::string& name);
std::string INT_FTP_PrimarySecret(const std::string& name);
std::string INT_FTP_ProfileCredential(const std::string& profile, const std::string& field);
