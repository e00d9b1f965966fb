#include "tools/sftp/ssh_auth.h"

#include <windows.h>

#include "core/plain_text.h"
#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_session.h"
#include "tools/sftp/ssh_transport.h"
#include "tools/sftp/ssh_wire.h"

namespace {

enum : unsigned char {
    kMsgDisconnect = 1,
    kMsgIgnore = 2,
    kMsgDebug = 4,
    kMsgServiceRequest = 5,
    kMsgServiceAccept = 6,
    kMsgUserAuthRequest = 50,
    kMsgUserAuthFailure = 51,
    kMsgUserAuthSuccess = 52,
    kMsgUserAuthBanner = 53,
    kMsgUserAuthPkOk = 60,
    kMsgGlobalRequest = 80,
    kMsgRequestFailure = 82,
    kMsgChannelOpen = 90,
    kMsgChannelOpenConfirmation = 91,
    kMsgChannelOpenFailure = 92,
    kMsgChannelWindowAdjust = 93,
    kMsgChannelData = 94,
    kMsgChannelExtendedData = 95,
    kMsgChannelEof = 96,
    kMsgChannelClose = 97,
    kMsgChannelRequest = 98,
    kMsgChannelSuccess = 99,
    kMsgChannelFailure = 100,
};

constexpr char kSignatureAlgorithm[] = "rsa-sha2-256";
constexpr uint32_t kLocalChannel = 0;
constexpr uint32_t kMaxRemoteWindow = 4294967295u;

unsigned char INT_Type(const std::string& payload) {
    return payload.empty() ? 0 : static_cast<unsigned char>(payload[0]);
}

void INT_CloseChannelState(SshSession& s) {
    s.channelOpen = 0;
}

int32_t INT_RequestUserAuthService(int32_t slot, SshSession& s) {
    if (s.authenticated)
        return 1;
    if (s.protocolState != SSH_STATE_NEWKEYS_DONE && s.protocolState != SSH_STATE_AUTHENTICATED &&
        s.protocolState != SSH_STATE_SUBSYSTEM_READY) {
        SSH_INT_SetError(s, SSH_ERR_STATE, "Encryption not active");
        return 0;
    }
    std::string request(1, static_cast<char>(kMsgServiceRequest));
    SSH_AppendString(request, "ssh-userauth");
    if (!SSH_SendPacket(slot, request)) {
        SSH_INT_SetError(s, SSH_ERR_AUTH, "Failed to request userauth service");
        return 0;
    }
    // IGNORE and DEBUG may come first (some servers put an IGNORE before every encrypted packet); every
    // implementation must pass over them, so they are skipped here as in the other waits.
    std::string reply;
    for (int32_t skipped = 0;; ++skipped) {
        if (!SSH_ReceivePacket(slot, reply)) {
            SSH_INT_SetError(s, SSH_ERR_AUTH, "Failed to receive service accept: " + plain::TrimRight(s.lastErrorText));
            return 0;
        }
        unsigned char type = INT_Type(reply);
        if ((type != kMsgIgnore && type != kMsgDebug) || skipped >= kSshMaxControlMessages)
            break;
    }
    if (INT_Type(reply) != kMsgServiceAccept) {
        SSH_INT_SetError(s, SSH_ERR_AUTH, "Service request rejected");
        return 0;
    }
    return 1;
}

// The next authentication reply; banners leave their text as the session's last error text.
bool INT_WaitAuthResponse(int32_t slot, SshSession& s, std::string& reply) {
    for (;;) {
        if (!SSH_ReceivePacket(slot, reply))
            return false;
        unsigned char type = INT_Type(reply);
        if (reply.empty() || type == kMsgIgnore || type == kMsgDebug)
            continue;
        if (type == kMsgUserAuthBanner) {
            int32_t position = 2;
            s.lastErrorText = plain::TrimRight(SSH_ReadString(reply, position)).substr(0, 255);
            continue;
        }
        return true;
    }
}

std::string INT_AuthFailureText(const std::string& reply) {
    int32_t position = 2;
    std::string methods = SSH_ReadString(reply, position);
    std::string text = "Authentication failed";
    if (!methods.empty())
        text += "; methods=" + methods;
    if (position <= static_cast<int32_t>(reply.size()) && reply[position - 1] != 0)
        text += "; partial";
    return text;
}

std::string INT_AuthRequestHead(const std::string& user, const char* method) {
    std::string out(1, static_cast<char>(kMsgUserAuthRequest));
    SSH_AppendString(out, user);
    SSH_AppendString(out, "ssh-connection");
    SSH_AppendString(out, method);
    return out;
}

void INT_SetAuthenticated(SshSession& s) {
    s.protocolState = SSH_STATE_AUTHENTICATED;
    s.authenticated = 1;
}

// Answers a global request with REQUEST_FAILURE when the peer wants a reply. false when the answer cannot be sent.
bool INT_RejectGlobalRequest(int32_t slot, const std::string& payload, bool& malformed) {
    int32_t position = 2;
    SSH_ReadString(payload, position);
    malformed = position > static_cast<int32_t>(payload.size());
    if (malformed || payload[position - 1] == 0)
        return true;
    return SSH_SendPacket(slot, std::string(1, static_cast<char>(kMsgRequestFailure))) == 1;
}

bool INT_IsValidWindowAdd(uint32_t window, uint32_t add) {
    return add > 0 && static_cast<uint64_t>(window) + add <= kMaxRemoteWindow;
}

// Applies a WINDOW_ADJUST. 1 applied, 0 for another channel (skipped), -1 malformed, -2 invalid amount.
int32_t INT_ApplyWindowAdjust(SshSession& s, const std::string& payload) {
    if (payload.size() < 9)
        return -1;
    int32_t position = 2;
    uint32_t recipient = SSH_ReadUInt32(payload, position);
    uint32_t add = SSH_ReadUInt32(payload, position);
    if (recipient != kLocalChannel)
        return 0;
    if (!INT_IsValidWindowAdd(s.remoteWindow, add))
        return -2;
    s.remoteWindow += add;
    return 1;
}

int32_t INT_WaitRemoteWindow(int32_t slot, SshSession& s) {
    DWORD start = GetTickCount();
    for (int32_t handled = 0; handled < kSshMaxControlMessages; ++handled) {
        if (s.remoteWindow > 0)
            return 1;
        if (SSH_HasTimedOut(start, GetTickCount(), kSshWindowWaitMs))
            break;
        std::string payload;
        if (!SSH_ReceivePacket(slot, payload) || payload.empty())
            return 0;
        switch (INT_Type(payload)) {
            case kMsgChannelWindowAdjust: {
                int32_t result = payload.size() < 9 ? -1 : INT_ApplyWindowAdjust(s, payload);
                if (result == -1) {
                    SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Malformed channel window adjustment");
                    return 0;
                }
                if (result != 1) {
                    SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Invalid channel window adjustment");
                    return 0;
                }
                break;
            }
            case kMsgIgnore:
            case kMsgDebug:
                break;
            case kMsgChannelEof:
            case kMsgChannelClose:
                INT_CloseChannelState(s);
                SSH_INT_SetError(s, SSH_ERR_CHANNEL, "Channel closed while waiting for window adjustment");
                return 0;
            default:
                SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Unexpected message while waiting for channel window adjustment");
                return 0;
        }
    }
    if (s.remoteWindow > 0)
        return 1;
    SSH_INT_SetError(s, SSH_ERR_CHANNEL, "Timed out waiting for channel window adjustment");
    return 0;
}

uint32_t INT_ChannelChunkSize(uint64_t left, uint32_t maxPacket, uint32_t window) {
    if (left == 0 || maxPacket == 0 || window == 0)
        return 0;
    uint64_t size = left;
    if (maxPacket < size)
        size = maxPacket;
    if (window < size)
        size = window;
    return static_cast<uint32_t>(size);
}

int32_t INT_OpenChannel(int32_t slot, SshSession& s) {
    std::string open(1, static_cast<char>(kMsgChannelOpen));
    SSH_AppendString(open, "session");
    SSH_AppendUInt32(open, kLocalChannel);
    SSH_AppendUInt32(open, kSshLocalWindow);
    SSH_AppendUInt32(open, kSshLocalMaxPacket);
    if (!SSH_SendPacket(slot, open)) {
        SSH_INT_SetError(s, SSH_ERR_CHANNEL, "Failed to open channel");
        return 0;
    }
    for (;;) {
        std::string reply;
        if (!SSH_ReceivePacket(slot, reply)) {
            SSH_INT_SetError(s, SSH_ERR_CHANNEL, "Failed to receive channel confirm");
            return 0;
        }
        unsigned char type = INT_Type(reply);
        if (type == kMsgChannelOpenConfirmation) {
            if (reply.size() <= 16) {
                SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Malformed channel open confirmation");
                return 0;
            }
            int32_t position = 2;
            uint32_t recipient = SSH_ReadUInt32(reply, position);
            uint32_t sender = SSH_ReadUInt32(reply, position);
            uint32_t window = SSH_ReadUInt32(reply, position);
            uint32_t maxPacket = SSH_ReadUInt32(reply, position);
            if (recipient != kLocalChannel || maxPacket == 0) {
                SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Invalid channel open confirmation");
                return 0;
            }
            s.localChannelId = kLocalChannel;
            s.remoteChannelId = sender;
            s.remoteWindow = window;
            s.remoteMaxPacket = maxPacket;
            s.localWindow = kSshLocalWindow;
            s.channelOpen = 1;
            return 1;
        }
        if (type == kMsgChannelOpenFailure) {
            SSH_INT_SetError(s, SSH_ERR_CHANNEL, "Channel open rejected");
            return 0;
        }
        if (type == kMsgIgnore || type == kMsgDebug || type == kMsgChannelWindowAdjust)
            continue;
        if (type == kMsgGlobalRequest) {
            bool malformed = false;
            INT_RejectGlobalRequest(slot, reply, malformed);
            continue;
        }
        SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Unexpected channel response");
        return 0;
    }
}

}  // namespace

bool SSH_HasTimedOut(uint32_t startTick, uint32_t nowTick, uint32_t timeoutMs) {
    if (timeoutMs == 0)
        return false;
    // Unsigned subtraction gives now + 2^32 - start across the wrap.
    return nowTick - startTick >= timeoutMs;
}

int32_t SSH_AuthPassword(int32_t slot, const std::string& user, const std::string& password) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    if (!INT_RequestUserAuthService(slot, *s))
        return 0;
    std::string request = INT_AuthRequestHead(user, "password");
    request.push_back('\0');
    SSH_AppendString(request, password);
    int32_t sent = SSH_SendPacket(slot, request);
    SFTP_Wipe(request);
    if (!sent) {
        SSH_INT_SetError(*s, SSH_ERR_AUTH, "Failed to send auth request");
        return 0;
    }
    std::string reply;
    if (!INT_WaitAuthResponse(slot, *s, reply)) {
        SSH_INT_SetError(*s, SSH_ERR_AUTH, "Failed to receive auth response: " + plain::TrimRight(s->lastErrorText));
        return 0;
    }
    unsigned char type = INT_Type(reply);
    if (type == kMsgUserAuthSuccess) {
        INT_SetAuthenticated(*s);
        return 1;
    }
    if (type == kMsgUserAuthFailure) {
        SSH_INT_SetError(*s, SSH_ERR_AUTH, INT_AuthFailureText(reply));
        return 0;
    }
    SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Unexpected auth response: " + std::to_string(type));
    return 0;
}

int32_t SSH_AuthPublicKey(int32_t slot,
                          const std::string& user,
                          const std::wstring& privateKeyPath,
                          const std::string& passphrase) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    size_t first = privateKeyPath.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        SSH_INT_SetError(*s, SSH_ERR_AUTH, "Private key path is required");
        return 0;
    }
    std::wstring path = privateKeyPath.substr(first, privateKeyPath.find_last_not_of(L' ') - first + 1);
    if (!INT_RequestUserAuthService(slot, *s))
        return 0;
    std::string publicBlob, privateBlob;
    if (!SFTP_LoadRsaPrivateKey(path, passphrase, publicBlob, privateBlob)) {
        SSH_INT_SetError(*s, SSH_ERR_AUTH, plain::TrimRight(SFTP_GetCryptoError()));
        return 0;
    }
    int32_t result = 0;
    std::string probe = INT_AuthRequestHead(user, "publickey");
    probe.push_back('\0');
    SSH_AppendString(probe, kSignatureAlgorithm);
    SSH_AppendString(probe, publicBlob);
    std::string reply;
    if (!SSH_SendPacket(slot, probe)) {
        SSH_INT_SetError(*s, SSH_ERR_AUTH, "Failed to send publickey probe");
    } else if (!INT_WaitAuthResponse(slot, *s, reply)) {
        SSH_INT_SetError(*s, SSH_ERR_AUTH, "Failed to receive publickey probe response");
    } else if (INT_Type(reply) == kMsgUserAuthFailure) {
        SSH_INT_SetError(*s, SSH_ERR_AUTH, INT_AuthFailureText(reply));
    } else {
        int32_t position = 2;
        std::string algorithm = SSH_ReadString(reply, position);
        std::string echoed = SSH_ReadString(reply, position);
        if (INT_Type(reply) != kMsgUserAuthPkOk || algorithm != kSignatureAlgorithm || echoed != publicBlob) {
            SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Unexpected publickey probe response");
        } else {
            std::string signedData;
            SSH_AppendString(signedData, s->sessionIdentifier);
            std::string body = INT_AuthRequestHead(user, "publickey");
            body.push_back('\x01');
            SSH_AppendString(body, kSignatureAlgorithm);
            SSH_AppendString(body, publicBlob);
            signedData += body;
            std::string signature;
            if (!SFTP_RsaSignSha256(privateBlob, signedData, signature)) {
                SSH_INT_SetError(*s, SSH_ERR_AUTH, plain::TrimRight(SFTP_GetCryptoError()));
            } else {
                SSH_AppendString(body, signature);
                if (!SSH_SendPacket(slot, body)) {
                    SSH_INT_SetError(*s, SSH_ERR_AUTH, "Failed to send publickey auth request");
                } else if (!INT_WaitAuthResponse(slot, *s, reply)) {
                    SSH_INT_SetError(*s, SSH_ERR_AUTH, "Failed to receive publickey auth response");
                } else if (INT_Type(reply) == kMsgUserAuthSuccess) {
                    INT_SetAuthenticated(*s);
                    result = 1;
                } else if (INT_Type(reply) == kMsgUserAuthFailure) {
                    SSH_INT_SetError(*s, SSH_ERR_AUTH, INT_AuthFailureText(reply));
                } else {
                    SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Unexpected publickey auth response");
                }
            }
        }
    }
    SFTP_Wipe(privateBlob);
    return result;
}

int32_t SSH_RequestSubsystem(int32_t slot, const std::string& name) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    if (s->protocolState != SSH_STATE_AUTHENTICATED && s->protocolState != SSH_STATE_SUBSYSTEM_READY) {
        SSH_INT_SetError(*s, SSH_ERR_STATE, "Not authenticated");
        return 0;
    }
    if (s->channelOpen)
        return 1;
    if (!INT_OpenChannel(slot, *s))
        return 0;

    std::string request(1, static_cast<char>(kMsgChannelRequest));
    SSH_AppendUInt32(request, s->remoteChannelId);
    SSH_AppendString(request, "subsystem");
    request.push_back('\x01');
    SSH_AppendString(request, name);
    if (!SSH_SendPacket(slot, request)) {
        SSH_INT_SetError(*s, SSH_ERR_CHANNEL, "Failed to request subsystem");
        return 0;
    }
    for (;;) {
        std::string reply;
        if (!SSH_ReceivePacket(slot, reply)) {
            SSH_INT_SetError(*s, SSH_ERR_CHANNEL, "Failed to receive subsystem response");
            return 0;
        }
        unsigned char type = INT_Type(reply);
        if (type == kMsgChannelSuccess) {
            s->protocolState = SSH_STATE_SUBSYSTEM_READY;
            return 1;
        }
        if (type == kMsgChannelFailure) {
            INT_CloseChannelState(*s);
            SSH_INT_SetError(*s, SSH_ERR_CHANNEL, "Subsystem request failed");
            return 0;
        }
        if (type == kMsgChannelWindowAdjust) {
            if (reply.size() <= 8) {
                SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Malformed channel window adjustment");
                return 0;
            }
            if (INT_ApplyWindowAdjust(*s, reply) != 1) {
                SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Invalid channel window adjustment");
                return 0;
            }
            continue;
        }
        if (type == kMsgIgnore || type == kMsgDebug)
            continue;
        if (type == kMsgGlobalRequest) {
            bool malformed = false;
            INT_RejectGlobalRequest(slot, reply, malformed);
            continue;
        }
        INT_CloseChannelState(*s);
        SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Unexpected subsystem response");
        return 0;
    }
}

int32_t SSH_ChannelSend(int32_t slot, const std::string& data) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s || !s->channelOpen)
        return 0;
    size_t offset = 0;
    while (offset < data.size()) {
        if (s->remoteWindow == 0 && !INT_WaitRemoteWindow(slot, *s))
            return 0;
        uint32_t piece = INT_ChannelChunkSize(data.size() - offset, s->remoteMaxPacket, s->remoteWindow);
        if (piece == 0)
            return 0;
        std::string message(1, static_cast<char>(kMsgChannelData));
        SSH_AppendUInt32(message, s->remoteChannelId);
        SSH_AppendUInt32(message, piece);
        message.append(data, offset, piece);
        if (!SSH_SendPacket(slot, message))
            return 0;
        s->remoteWindow = s->remoteWindow > piece ? s->remoteWindow - piece : 0;
        offset += piece;
    }
    return 1;
}

int32_t SSH_ChannelReceive(int32_t slot, std::string& data, uint32_t startTick, uint32_t timeoutMs) {
    data.clear();
    SshSession* s = SSH_INT_Session(slot);
    if (!s || !s->channelOpen)
        return 0;
    int32_t control = 0;
    for (;;) {
        if (SSH_HasTimedOut(startTick, GetTickCount(), timeoutMs)) {
            SSH_INT_SetError(*s, SSH_ERR_TIMEOUT, "Timed out waiting for SSH channel data");
            return 0;
        }
        if (control >= kSshMaxControlMessages) {
            SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Too many control messages while waiting for channel data");
            return 0;
        }
        std::string payload;
        if (!SSH_ReceivePacket(slot, payload) || payload.empty())
            return 0;
        unsigned char type = INT_Type(payload);
        switch (type) {
            case kMsgChannelData: {
                int32_t position = 2;
                uint32_t recipient = SSH_ReadUInt32(payload, position);
                uint32_t length = SSH_ReadUInt32(payload, position);
                if (payload.size() <= 8 || length == 0 || length != payload.size() - 9) {
                    SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Malformed channel data");
                    return 0;
                }
                if (recipient != kLocalChannel) {
                    ++control;
                    break;
                }
                if (length > kSshLocalMaxPacket || length > s->localWindow) {
                    SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Channel data exceeds advertised packet or window limit");
                    return 0;
                }
                s->localWindow -= length;
                if (s->localWindow < kSshWindowLowWater) {
                    std::string adjust(1, static_cast<char>(kMsgChannelWindowAdjust));
                    SSH_AppendUInt32(adjust, s->remoteChannelId);
                    SSH_AppendUInt32(adjust, kSshLocalWindow - s->localWindow);
                    if (!SSH_SendPacket(slot, adjust)) {
                        SSH_INT_SetError(*s, SSH_ERR_CHANNEL, "Failed to replenish channel receive window");
                        return 0;
                    }
                    s->localWindow = kSshLocalWindow;
                }
                data = payload.substr(9);
                return 1;
            }
            case kMsgChannelWindowAdjust: {
                int32_t result = INT_ApplyWindowAdjust(*s, payload);
                if (result == -1) {
                    SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Malformed channel window adjustment");
                    return 0;
                }
                if (result == -2) {
                    SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Invalid channel window adjustment");
                    return 0;
                }
                ++control;
                break;
            }
            case kMsgChannelEof:
            case kMsgChannelClose:
                INT_CloseChannelState(*s);
                return 0;
            case kMsgDisconnect: {
                int32_t position = 2;
                uint32_t reason = SSH_ReadUInt32(payload, position);
                std::string description = SSH_ReadString(payload, position);
                if (description.empty())
                    description = "SSH peer disconnected";
                SSH_INT_SetError(*s, SSH_ERR_CHANNEL, description + " (reason " + std::to_string(reason) + ")");
                INT_CloseChannelState(*s);
                return 0;
            }
            case kMsgIgnore:
            case kMsgDebug:
                ++control;
                break;
            case kMsgChannelExtendedData:
                SSH_INT_SetError(*s, SSH_ERR_CHANNEL, "SSH channel reported extended error data");
                return 0;
            case kMsgChannelSuccess:
            case kMsgChannelFailure:
                SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Unexpected SSH channel response while waiting for data");
                return 0;
            case kMsgGlobalRequest: {
                bool malformed = false;
                bool answered = INT_RejectGlobalRequest(slot, payload, malformed);
                if (malformed) {
                    SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Malformed SSH global request");
                    return 0;
                }
                if (!answered) {
                    SSH_INT_SetError(*s, SSH_ERR_CHANNEL, "Failed to reject unsupported SSH global request");
                    return 0;
                }
                ++control;
                break;
            }
            default:
                SSH_INT_SetError(*s, SSH_ERR_PROTOCOL,
                                 "Unexpected SSH message while waiting for channel data: " + std::to_string(type));
                return 0;
        }
    }
}

int32_t SSH_ChannelClose(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    if (s->channelOpen) {
        for (unsigned char type : {kMsgChannelEof, kMsgChannelClose}) {
            std::string message(1, static_cast<char>(type));
            SSH_AppendUInt32(message, s->remoteChannelId);
            SSH_SendPacket(slot, message);
        }
    }
    INT_CloseChannelState(*s);
    s->localChannelId = 0;
    s->remoteChannelId = 0;
    return 1;
}
