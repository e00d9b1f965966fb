// Tool calls for letting a model act on a screen, in the OpenAI client module: a chat request whose "mouse_click"
// coordinates are scaled from the model's view to the real screen, one step of a screen operator that returns the
// requested calls as flat texts, and a computer-use request through the Responses endpoint.
//
// Screen-information list: "key*value" texts; keys real_screen_width, real_screen_height, ai_view_width and
// ai_view_height (any case), numeric values; other keys are ignored and a missing key counts as 0.
// Flat tool-call text: "<id>|<function name>|<arguments as a JSON object>" (UTF-8); a text answer gives the one
// entry "null|speak|<text>".
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/openai_chat.h"

// Sends the conversation and tools to the chat endpoint. out[0] stays empty; out[1..n] are the JSON texts of the
// n tool calls (mouse_click arguments scaled), or out[1] the answer's text. Returns n, 1 for a text answer, -1 on
// failure (nothing is logged).
int32_t AIU_RequestToolCallsScaled(const AIU_TextList& messages,
                                   const AIU_TextList& tools,
                                   const AIU_TextList& screenInfo,
                                   AIU_TextList& out);
// One operator step: the conversation and tools to the chat endpoint, the answer read by
// AIU_AnalyzeResponseForToolCalls; -1 on failure with the thread's error set.
int32_t AIU_Operator_RunStep(const AIU_TextList& messages, const AIU_TextList& tools, AIU_TextList& out);
// The flat tool calls of a chat answer in out (from index 0). Returns their number; 1 or 0 for a text answer with
// or without text; -1 on failure (out emptied).
int32_t AIU_AnalyzeResponseForToolCalls(const std::wstring& answer, AIU_TextList& out);
// Asks the computer-use model through the Responses endpoint; the answer text, empty on failure.
std::wstring AIU_ComputerUse(const std::wstring& prompt);
