// The mail accounts of the configuration: the SMTP bundle and the OAuth credentials of Gmail, Teams and
// Microsoft 365, handed to their clients when the configuration is loaded.
#pragma once

#include <cstdint>

// Loads the accounts of the loaded document `doc` into the mail clients, in that order, logging what each found.
// Called by the configuration load (the applyMailAccounts slot of ConfigAppliers).
void MAIL_ApplyConfig(int32_t doc);
