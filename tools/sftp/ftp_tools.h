// FTPTools: the family of 13 tools that work on remote hosts over SFTP through five named profiles.
//
// Registration runs once on the start-up thread; the dispatcher and the handlers run on the connection thread of
// the request (several at once are possible) and keep no state of their own beyond the connection pool
// (tools/sftp/ftp_pool.h) and the session's selected profile (server session table). Every handler takes the
// tools/call request document and returns a new ClientResponse document for the caller to free.
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// Registers the 13 tools in their fixed order (a ToolFamilyRegisterFn).
void INT_RegisterTools_FTP(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_FTPToolTable();  // one row per tool in registration order
// Routes "FTPTools::<word>" by its lower-cased word and aliases; an unknown word answers the UNKNOWN_FUNCTION
// error payload (a ToolDispatcherFn).
int32_t FM_FTP_Dispatcher(int32_t doc);

// --- handlers
int32_t FM_FTP_ListProfiles(int32_t doc);
int32_t FM_FTP_GetSelectedProfile(int32_t doc);
int32_t FM_FTP_SelectProfile(int32_t doc);
int32_t FM_FTP_List(int32_t doc);
int32_t FM_FTP_UploadFile(int32_t doc);
int32_t FM_FTP_DownloadFile(int32_t doc);
int32_t FM_FTP_CreateDirectory(int32_t doc);
int32_t FM_FTP_RemoveDirectory(int32_t doc);
int32_t FM_FTP_DeleteFile(int32_t doc);
int32_t FM_FTP_Move(int32_t doc);
int32_t FM_FTP_DeleteDirectoryRecursive(int32_t doc);
int32_t FM_FTP_Sync(int32_t doc);
int32_t FM_FTP_EditFile(int32_t doc);
