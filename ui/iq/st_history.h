// What the IQTools page keeps of its canonical results: the forward envelope "iqtools.forward.v1" (whether a
// result can be passed on, as what, or first needs an answer from the user), the history of the last 24 results
// with their parent links and chain depths, the follow-up context, and the memory keys under which results and
// envelopes are kept for memory-store clients. Texts are UTF-8. Window thread of the page only; nothing is locked.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kStHistoryRows = 24;
constexpr int32_t kStMaxChainDepth = 24;  // the deepest chain of results started one from another
// Per-result memory keys are temporary entries kept this long; only the "Last..." keys are permanent.
constexpr int32_t kStResultKeyTtlSeconds = 7 * 24 * 3600;

// --- forward envelope: compact JSON, or "" when the canonical text is not a JSON record
std::string INT_ST_BuildForwardEnvelope(const std::string& canonicalText);
std::string INT_ST_ForwardEnvelopeOf(const std::string& resultId);  // "" for an unknown id

// --- result history (rows 1..count, oldest first)
// Stores the record and returns its result id (drawn and written into the stored text when it has none); "" when
// the text is empty or no JSON. `carriedDepth` is the chain depth the run that produced the result carries (the
// run started from a result of depth d carries d + 1); -1: not carried, the depth is fixed now from the parent's
// row (1 when the parent is no longer kept). Depths are bounded by kStMaxChainDepth.
std::string INT_ST_RememberResult(const std::string& canonicalText, int32_t carriedDepth = -1);
int32_t INT_ST_FindHistorySlot(const std::string& resultId);  // 0 when empty or unknown
int32_t INT_ST_NewHistorySlot();
void INT_ST_ClearHistorySlot(int32_t row);
int32_t INT_ST_HistoryCount();
std::string INT_ST_HistoryCanonical(const std::string& resultId);
std::string INT_ST_HistoryResumeToken(const std::string& resultId);
std::string INT_ST_HistoryBestText(const std::string& resultId);
// The depth the result was stored with (0 for a result that follows up none, or an unknown id); never recounted
// from the history, whose rows a busy chain would push out.
int32_t INT_ST_ResultChainDepth(const std::string& resultId);

// --- follow-up context
void INT_ST_ClearFollowContext();
void INT_ST_SetFollowContext(const std::string& resultId);
void INT_ST_RefreshFollowContext();
std::string INT_ST_FollowResultId();
std::string INT_ST_FollowAnswer();
std::string INT_ST_FollowResumeToken();
// The run in flight: the result it follows up and the chain depth it carries (bounded); set when a run starts,
// cleared when it ends.
void INT_ST_SetRunParent(const std::string& parentId, int32_t chainDepth);
void INT_ST_ClearRunParent();
std::string INT_ST_RunParentId();
int32_t INT_ST_RunChainDepth();

// --- memory keys
void INT_ST_SaveLastCanonical(const std::string& resultId, const std::string& canonicalText);
void INT_ST_SaveLastForwardEnvelope(const std::string& resultId, const std::string& envelope);
