// Puts the SFTP profiles and the mail bundles into the editor's settings load, apply and reset, and the
// configuration save behind the mail dialogs' Save. Called once at start-up, before the main dialog loads.
#pragma once

void UI_InstallCredentialParts();
