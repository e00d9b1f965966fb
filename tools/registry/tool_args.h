// ToolArgs: typed reads of the arguments of a tools/call request ("params.arguments.<name>"). Each method is a thin
// layer over one of the existing readers (json/args.h, tools/registry/tool_io_args.h) and keeps that reader's rules;
// the rule of each is on its definition. Names are bare UTF-8 names ("chunk_size", "output.kind"). Reads never
// change the document. Also the shared lists of the output-routing and source argument names.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Every spelling of an output destination (kind, name, memory key, file path) that the output layer accepts.
inline constexpr const char* kOutputTargetArgs[] = {
    "output_kind",       "output.kind",       "output_name",       "output.name",
    "output_memory_key", "target_memory_key", "output.memory_key", "output.key",
    "output_file_path",  "target_file_path",  "output.file_path",  "output.path",
};
// Every spelling of the overwrite and persistence choices of an output.
inline constexpr const char* kOutputFlagArgs[] = {
    "overwrite",        "output_overwrite",  "output.overwrite",  "persist_mode",   "persist",        "persistent",
    "store_persistent", "output_persistent", "memory_persistent", "memory.persist", "output.persist",
};
// The spellings of a file source, of a memory key source, and the legacy type/name pair.
inline constexpr const char* kSourceFileArgs[] = {"file_path", "path", "source_file"};
inline constexpr const char* kSourceMemoryArgs[] = {"source_memory_key", "memory_key", "source_key"};
inline constexpr const char* kSourceLegacyArgs[] = {"source_type", "source_name"};

// Outcome of the status-bearing text reader.
enum class ArgStatus : int32_t {
    kRead = 0,       // a value was read (possibly empty after trimming)
    kMissing = 1,    // no such argument (or no document)
    kWrongType = 4,  // an array or an object
};

class ToolArgs {
  public:
    explicit ToolArgs(int32_t doc) : doc_(doc) {}
    int32_t doc() const { return doc_; }

    static std::string Path(const std::string& name);
    static std::wstring WidePath(const std::string& name);

    bool Has(const std::string& name) const;
    bool HasAny(std::span<const char* const> names) const;
    int32_t Type(const std::string& name) const;
    int32_t Node(const std::string& name) const;

    ArgStatus ReadText(const std::string& name, std::string& text) const;
    std::string Text(const std::string& name, const std::string& fallback = std::string()) const;
    int32_t ReadExact(const std::string& name, std::wstring& text) const;
    std::wstring WideText(const std::string& name, const std::wstring& fallback = std::wstring()) const;
    std::string String(const std::string& name, const std::string& fallback = std::string()) const;
    std::string ValueText(const std::string& name) const;

    int32_t Int(const std::string& name, int32_t minimum, int32_t maximum, int32_t fallback) const;
    bool ReadInt(const std::string& name, int32_t minimum, int32_t maximum, int32_t& value) const;
    int32_t LeadingInt(const std::string& name, int32_t fallback) const;
    double Number(const std::string& name, double fallback) const;

    bool Flag(const std::string& name, bool fallback) const;
    bool Boolean(const std::string& name, bool fallback) const;
    bool ReadStrictFlag(const std::string& name, bool fallback, int32_t& value) const;

    int32_t ReadIoText(const std::string& name, bool allowEmpty, std::string& text) const;
    int32_t ReadIoPath(const std::string& name, std::string& text) const;
    int32_t ReadIoMemoryKey(const std::string& name, std::string& text) const;
    bool ReadIoTolerant(const std::string& name, std::string& text, std::string& code, std::wstring& message) const;

  private:
    int32_t doc_ = 0;
};
