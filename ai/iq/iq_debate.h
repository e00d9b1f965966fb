// "IQTools::Debate": two personas argue opposing stances on a topic over 1 to 5 rounds, a judge call scores the
// transcript and names a winner, and on request a synthesis call writes a balanced conclusion; run as an
// asynchronous IQ task whose model calls follow one another on the task thread. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

int32_t FM_IQ_Debate(int32_t requestDoc);
int32_t IQ_Thread_Debate(int32_t slotToken);

// The first non-empty value (read as IQ_ReadValueText does) of the tool's argument `name`, then of
// "arguments." + name, "params." + name or name, trimmed; "" when none.
std::string DEB_GetArgText(int32_t requestDoc, const std::string& name);
// The topic under "topic" or one of its aliases (query, prompt, text, message, input, question).
std::string DEB_GetTopicArg(int32_t requestDoc);
// The boolean word reader of the two-model strategies (ENS_ParseBoolWord).
int32_t DEB_ParseBoolWord(const std::string& text, int32_t defaultValue);

// The round count of a "rounds" text: 3 when blank, else its leading number rounded and kept within 1..5.
int32_t DEB_RoundCount(const std::string& roundsText);
// "A" for "winner: a" or "winner is a" in the judgment (any letter case), else "B" likewise, else "tie".
std::string DEB_Winner(const std::string& judgment);
// The two stances of a moderator reply labelled "Position A:" and "Position B:" (in that order, exact case);
// "Pro (in favor)" and "Con (against)" otherwise.
void DEB_ParseStances(const std::string& reply, std::string& stanceA, std::string& stanceB);
