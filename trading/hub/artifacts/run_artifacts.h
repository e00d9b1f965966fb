// Run artifacts: one JSON file for every trade decision that the trading intelligence routes to paper or live
// execution, keeping the run's contract and result side by side with the ids and scanner figures lifted to the top.
// Files live in "PaperTrading\Kraken\Artifacts\" of the program folder. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kKtArtifactModeChars = 24;    // longest mode word in a file name
constexpr size_t kKtWaitingArtifactsMax = 64;  // artifacts kept for a later write while their folder refuses them

// The file-name word of an execution mode: trimmed, lower case, "paper" when blank; a character that could name
// another folder, a device or a stream becomes "_".
std::string KT_MicroArtifactModeWord(const std::string& mode);
// Full UTF-8 path of a new artifact file for the mode, in a name no other artifact holds; creates the folder.
std::string KT_MicroRunArtifactPath(const std::string& mode);
// 1 when the file was written whole (atomically); 0, with the reason logged, when it was not. A blank path or one
// that names a folder is refused; an artifact whose write failed waits in memory and is tried again before each
// later write.
int32_t KT_MicroWriteRunArtifact(const std::string& path,
                                 const std::string& contractJson,
                                 const std::string& resultJson);
