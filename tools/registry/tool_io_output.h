// Output side of the tool I/O layer: where a tool's result text goes (answer text, memory key or file), writing
// it there carefully, and the "io.outcome" object that describes what happened.
//
// Output kinds: 1 text, 2 memory, 3 file (as the source kinds). A file output is encoded as the source pack
// says (encoding, byte-order mark, line endings), replaced atomically, read back and compared; when the
// read-back or the metadata check fails, the previous bytes are put back (or a new file removed) and the pack
// says "restored" "1". Failures answer false with a code word and a UTF-16 message. Stateless.
#pragma once

#include <cstdint>
#include <string>

// Reads and checks the output arguments; outs start as kind 0, empty name, overwrite 1.
bool INT_IO_ReadOutputArgs(int32_t doc,
                           int32_t srcKind,
                           const std::wstring& srcName,
                           int32_t& outKind,
                           std::wstring& outName,
                           int32_t& overwrite,
                           std::string& code,
                           std::wstring& message);
bool INT_IO_HasExplicitOutput(int32_t doc);
// 0 no kind argument, 1 valid (kindWord lower-cased), -1 with `error`.
int32_t INT_IO_ReadOutputKind(int32_t doc, std::string& kindWord, std::string& error);
bool INT_IO_ReadPersistFlag(int32_t doc, int32_t& persist);  // always true; persist 1 permanent, 0 temporary

// changedHint 0 or 1 is the "changed" of a text output; any other value records "unknown". Whether a file
// output is unchanged is judged by the target's own bytes, so srcRawBytes is not needed for it.
bool MCP_IO_WriteResult(int32_t outKind,
                        const std::wstring& outName,
                        int32_t overwrite,
                        const std::wstring& resultText,
                        const std::string& srcPack,
                        const std::string& srcRawBytes,
                        int32_t persist,
                        int32_t changedHint,
                        std::string& outPack,
                        std::wstring& outcomeText,
                        std::string& code,
                        std::wstring& message);
// Selects the output, writes it and attaches "io"."outcome" under the result node (an object node of the
// tool's result document). True when the output was written; a failed outcome object does not fail the save.
bool MCP_IO_SaveResultToResultNode(int32_t doc,
                                   int32_t resultNode,
                                   int32_t srcKind,
                                   const std::wstring& srcName,
                                   const std::wstring& resultText,
                                   const std::string& srcPack,
                                   const std::string& srcRawBytes,
                                   const std::string& defaultEncoding,
                                   const std::string& defaultLineEnding,
                                   int32_t defaultBomUtf16le,
                                   int32_t changedHint,
                                   int32_t& outKind,
                                   std::wstring& outName,
                                   std::string& outPack,
                                   int32_t& outcomeNode,
                                   std::string& code,
                                   std::wstring& message);
// Builds the outcome object as member `memberName` of `parentNode` (the root of `doc` when parentNode < 1).
bool MCP_IO_BuildOutcomeJson(int32_t doc,
                             int32_t parentNode,
                             const std::wstring& memberName,
                             const std::string& srcPack,
                             const std::string& outPack,
                             const std::wstring& resultText,
                             int32_t& node,
                             std::string& code,
                             std::wstring& message);

// --- file operations of the write path. Seam: tests make a step fail or interrupt it; nullptr members keep
// the real operation. Files are compared in chunks (no second copy of a large file in memory); the previous
// content of a target is kept as a backup copy beside it until the new content is verified.
struct ToolIoFileOps {
    // Atomic replacement (temporary sibling, flush, compare, one rename over the target): 1 on success.
    int32_t (*replace)(const std::wstring& path, const std::string& bytes, int32_t overwrite) = nullptr;
    // 1 when the file holds exactly the bytes, 0 when it holds others, -1 when it cannot be read.
    int32_t (*compare)(const std::wstring& path, const std::string& bytes) = nullptr;
    // Copies the target to a new backup file (fails when the backup exists); 1 on success.
    int32_t (*backup)(const std::wstring& path, const std::wstring& backupPath) = nullptr;
    // Moves the backup over the target in one rename; 1 on success.
    int32_t (*restore)(const std::wstring& backupPath, const std::wstring& path) = nullptr;
    int32_t (*remove)(const std::wstring& path) = nullptr;  // DeleteFileW
};
ToolIoFileOps MCP_IO_SetFileOps(const ToolIoFileOps& ops);  // returns the previous table
