// The mail settings bundles: the SMTP / IMAP settings ("SMTPCFG1", 13 elements) and the Gmail OAuth settings
// ("GMAILCFG1", 5 elements), each a packed text list, Base64-encoded and stored protected under
// "SMTPConfigBundle" / "GmailConfigBundle". The fields are those of EditorCredentials. A stored bundle that this
// computer cannot read is kept as it stands on the next save unless the user saved that service's dialog in this
// run (it may be the user's only copy of those settings).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Packed text list: each element a 16-bit little-endian length (or 255 255 and a 32-bit length for 65535 bytes
// or more) and its bytes.
std::string UI_PackTextList(const std::vector<std::string>& elements);
// False (and no elements) for a text that ends inside a length or an element.
bool UI_UnpackTextList(const std::string& packed, std::vector<std::string>& elements);

// --- SMTP / IMAP
void UI_SMTP_ResetFields();
std::string UI_SMTP_PackBundle();
std::string UI_SMTP_RepairBundleHeader(const std::string& text);
int32_t UI_SMTP_UnpackBundle(const std::string& text);
int32_t UI_SMTP_LoadFromBase64(const std::string& text);
int32_t UI_SMTP_LoadFromConfigDoc(int32_t doc);
std::string UI_SMTP_BuildConfigValue();
// The SMTP dialog was saved in this run: the next save writes the bundle from the fields.
void UI_SMTP_MarkEdited();

// --- Gmail
void UI_GMAIL_ResetFields();
std::string UI_GMAIL_PackBundle();
int32_t UI_GMAIL_UnpackBundle(const std::string& text);
int32_t UI_GMAIL_LoadFromConfigDoc(int32_t doc);
std::string UI_GMAIL_BuildConfigValue();
void UI_GMAIL_MarkEdited();
