// User authentication (password, or public key with rsa-sha2-256) and the one "session" channel with a subsystem
// on it, carrying the subsystem's bytes as channel data with flow control both ways. Works on a session of
// ssh_transport.h whose NEWKEYS is done, and records every failure there (SSH_GetLastErrorCode / Text).
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kSshLocalWindow = 1048576;    // announced window, and the level an adjustment restores
constexpr uint32_t kSshLocalMaxPacket = 32768;   // announced maximum packet; larger CHANNEL_DATA is refused
constexpr uint32_t kSshWindowLowWater = 262144;  // below this the window is replenished
constexpr int32_t kSshMaxControlMessages = 64;   // control messages handled while waiting
constexpr int32_t kSshWindowWaitMs = 10000;      // longest wait for remote window space

// 1 authenticated (protocol state 8), 0 failed (code 24, 25 or 26).
int32_t SSH_AuthPassword(int32_t slot, const std::string& user, const std::string& password);
int32_t SSH_AuthPublicKey(int32_t slot,
                          const std::string& user,
                          const std::wstring& privateKeyPath,
                          const std::string& passphrase);

// Opens the session channel and starts the named subsystem ("sftp"); 1 also when the channel is already open.
int32_t SSH_RequestSubsystem(int32_t slot, const std::string& name);
// Sends all bytes as CHANNEL_DATA within the peer's window and packet limits; 1 all sent (also for ""), 0 failed.
int32_t SSH_ChannelSend(int32_t slot, const std::string& data);
// The data of one CHANNEL_DATA message. `startTick` is a GetTickCount value; `timeoutMs` 0 means no limit of its
// own (each packet still waits at most the socket's 10000 ms). 1 with data, 0 with "" (EOF / CLOSE from the server
// give 0 without a new error text).
int32_t SSH_ChannelReceive(int32_t slot, std::string& data, uint32_t startTick, uint32_t timeoutMs);
// Sends EOF and CLOSE when a channel is open (results ignored, no wait); 1 for a valid slot.
int32_t SSH_ChannelClose(int32_t slot);
// True when the time-out is not 0 and at least that many ms passed from start to now (ticks wrap at 2^32).
bool SSH_HasTimedOut(uint32_t startTick, uint32_t nowTick, uint32_t timeoutMs);
