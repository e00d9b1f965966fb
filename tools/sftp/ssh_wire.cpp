#include "tools/sftp/ssh_wire.h"

namespace {

// Marks a payload as exhausted so that every later read on it fails as well.
void INT_EndOfPayload(const std::string& payload, int32_t& position) {
    position = static_cast<int32_t>(payload.size()) + 1;
}

// True when `count` bytes are present from the 1-based position on. Computed in 64 bits: the position comes from
// the caller and a sum near INT32_MAX must not wrap into a pass.
bool INT_HasBytes(const std::string& payload, int32_t position, int64_t count) {
    return position >= 1 && static_cast<int64_t>(position) - 1 + count <= static_cast<int64_t>(payload.size());
}

}  // namespace

uint32_t SSH_HostToNet32(uint32_t value) {
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

int32_t SSH_AppendUInt32(std::string& buffer, uint32_t value) {
    buffer.push_back(static_cast<char>(value >> 24));
    buffer.push_back(static_cast<char>(value >> 16));
    buffer.push_back(static_cast<char>(value >> 8));
    buffer.push_back(static_cast<char>(value));
    return 4;
}

int32_t SSH_AppendUInt64(std::string& buffer, int64_t value) {
    uint64_t bits = static_cast<uint64_t>(value);
    SSH_AppendUInt32(buffer, static_cast<uint32_t>(bits >> 32));
    SSH_AppendUInt32(buffer, static_cast<uint32_t>(bits));
    return 8;
}

int32_t SSH_AppendString(std::string& buffer, const std::string& bytes) {
    SSH_AppendUInt32(buffer, static_cast<uint32_t>(bytes.size()));
    buffer += bytes;
    return static_cast<int32_t>(bytes.size()) + 4;
}

int32_t SSH_AppendMpint(std::string& buffer, const std::string& magnitude) {
    size_t first = magnitude.find_first_not_of('\0');
    if (first == std::string::npos)
        return SSH_AppendUInt32(buffer, 0);
    std::string body;
    if (static_cast<unsigned char>(magnitude[first]) & 0x80)
        body.push_back('\0');
    body.append(magnitude, first, std::string::npos);
    return SSH_AppendString(buffer, body);
}

std::string SSH_EncodeUInt32(uint32_t value) {
    std::string out;
    SSH_AppendUInt32(out, value);
    return out;
}

std::string SSH_EncodeUInt64(int64_t value) {
    std::string out;
    SSH_AppendUInt64(out, value);
    return out;
}

std::string SSH_EncodeString(const std::string& bytes) {
    std::string out;
    SSH_AppendString(out, bytes);
    return out;
}

std::string SSH_EncodeMpint(const std::string& magnitude) {
    std::string out;
    SSH_AppendMpint(out, magnitude);
    return out;
}

uint32_t SSH_ReadUInt32(const std::string& payload, int32_t& position) {
    if (!INT_HasBytes(payload, position, 4)) {
        INT_EndOfPayload(payload, position);
        return 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(payload.data()) + (position - 1);
    position += 4;
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

int64_t SSH_ReadUInt64(const std::string& payload, int32_t& position) {
    if (!INT_HasBytes(payload, position, 8)) {
        INT_EndOfPayload(payload, position);
        return 0;
    }
    uint64_t high = SSH_ReadUInt32(payload, position);
    uint64_t low = SSH_ReadUInt32(payload, position);
    return static_cast<int64_t>((high << 32) | low);
}

std::string SSH_ReadString(const std::string& payload, int32_t& position) {
    uint32_t length = SSH_ReadUInt32(payload, position);
    if (length == 0)
        return std::string();
    if (!INT_HasBytes(payload, position, length)) {
        INT_EndOfPayload(payload, position);
        return std::string();
    }
    std::string out = payload.substr(static_cast<size_t>(position - 1), length);
    position += static_cast<int32_t>(length);
    return out;
}

std::string SSH_ReadMpint(const std::string& payload, int32_t& position) {
    std::string value = SSH_ReadString(payload, position);
    if (value.size() > 1 && value[0] == '\0' && (static_cast<unsigned char>(value[1]) & 0x80))
        value.erase(0, 1);
    return value;
}
