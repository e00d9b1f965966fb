// A minimal IMAP4rev1 client over TLS from the first byte: one session per process (connect, LOGIN, SELECT,
// UID SEARCH, UID FETCH, UID STORE \Deleted, EXPUNGE, LOGOUT). Message ids are UIDs. Failures leave their text in
// SMTP_GetLastError.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kImapMaxTaggedLines = 1000;

int32_t SMTP_ImapConnect();
void SMTP_ImapDisconnect();
int32_t SMTP_ImapLogin(std::string user, std::string password);
int32_t SMTP_ImapSelect(std::string mailbox);
int32_t SMTP_ImapSearchSubject(std::string subject, std::string& ids);
int32_t SMTP_ImapSearchAll(std::string& ids);
int32_t SMTP_ImapFetchHeader(std::string id, std::string& text);
int32_t SMTP_ImapFetchText(std::string id, std::string& text);
int32_t SMTP_ImapFetchMessage(std::string id, std::string& text);
int32_t SMTP_ImapMarkDeleted(std::string id);
int32_t SMTP_ImapExpunge();
int32_t SMTP_ImapLogout();

// Internal steps, shared with the tests.
std::string SMTP_ImapNextTag();
int32_t SMTP_ImapIsOk(const std::string& line);
int32_t SMTP_ImapReadTagged(int32_t handle, const std::string& tag, std::string& transcript, std::string& tagged);
int32_t SMTP_ImapReadTaggedMax(int32_t handle,
                               const std::string& tag,
                               std::string& transcript,
                               std::string& tagged,
                               int32_t maxLines);
// The RFC 3501 quoted string of a text ("\" and double quote escaped).
std::string INT_SMTP_ImapQuote(const std::string& text);
