// Line transport of the mail client: numbered TCP connections and the one Schannel TLS channel of the process,
// and the routing operations that go through TLS while the channel is active. Every failure stores its text in
// the mail module's last error (SMTP_GetLastError) and returns 0. No lock: one mail operation at a time.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kMailTcpBufferBytes = 65536;  // receive buffer and longest line
constexpr int32_t kMailTlsReadBytes = 16384;    // one socket read of TLS records

int32_t SMTP_TcpOpen(std::string host, int32_t port, int32_t& handle);
int32_t SMTP_TcpClose(int32_t handle);
int32_t SMTP_TcpPrintLine(int32_t handle, std::string text);
int32_t SMTP_TcpSend(int32_t handle, std::string bytes);
int32_t SMTP_TcpLineInput(int32_t handle, std::string& line);
int32_t SMTP_TcpRecvChunk(int32_t handle, int32_t size, std::string& bytes);
// 1 when the connection's peer address is a loopback address (127.0.0.0/8, ::1), else 0.
int32_t SMTP_TcpPeerIsLoopback(int32_t handle);
// Seam for the loopback test of a connection; nullptr restores the real one (the connection's peer address).
using SmtpLoopbackFn = int32_t (*)(int32_t handle);
void SMTP_SetPeerIsLoopbackSeam(SmtpLoopbackFn fn);

int32_t SMTP_SendLine(int32_t handle, std::string text);
int32_t SMTP_SendRaw(int32_t handle, std::string bytes);
int32_t SMTP_ReadLine(int32_t handle, std::string& line);

int32_t SMTP_TlsAvailable();
int32_t SMTP_TlsIsActive();
int32_t SMTP_TlsReset();
int32_t SMTP_TlsStart(int32_t handle, std::string targetHost);
int32_t SMTP_TlsEncryptSend(int32_t handle, std::string bytes);
int32_t SMTP_TlsSend(int32_t handle, std::string bytes);
int32_t SMTP_TlsSendLine(int32_t handle, std::string text);
int32_t SMTP_TlsFill(int32_t handle);
int32_t SMTP_TlsDecrypt(int32_t handle);
int32_t SMTP_TlsReadLine(int32_t handle, std::string& line);

// Largest plaintext per TLS record of the active channel (0 while inactive).
int32_t INT_SMTP_TlsMaxMessage();
