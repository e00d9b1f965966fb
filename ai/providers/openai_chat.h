// Chat completions of the OpenAI client module: the conversation encoded as a list of texts, the request body
// with tools and sampling options, the HTTP call, the answer reader and the one-call operations.
//
// Message list (UTF-8 texts, read in order): "role*content"; "tool*<call id>*<content>"; the group of three
// "user_vision", prompt, image URL; the group of three "<..>*[image]*<call id>..", image URL, "<..>*<caption>..".
// Tool list: "name*description" texts (a first element that is empty means no tools).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using AIU_TextList = std::vector<std::string>;

// Builds the "messages" array of document doc; false (103 logged unless a code is set) on a malformed list.
bool INT_AIU_BuildMessagesArray(int32_t doc, const AIU_TextList& messages);
// The chat request body as compact UTF-8 JSON; empty on failure.
std::string AIU_CreateOpenAIChatJSONPayload(const AIU_TextList& messages, const AIU_TextList& tools);
// The same; a failure without a code yet logs 103 "Failed to build JSON payload.".
std::string AIU_CreateAdvancedJSONPayload(const AIU_TextList& messages, const AIU_TextList& tools);
std::string AIU_CreateOpenAIChatJSONPayloadNoTools(const AIU_TextList& messages);
// Body with one user message (with the image as a data URL when imageBase64 is not blank), model, stream and
// max_tokens only.
std::string AIU_CreateOpenAIVisionJSONPayload(const std::wstring& prompt,
                                              const std::string& imageBase64,
                                              const std::string& imageMime);

// Posts one user message (with an image when imageBase64 is not blank) to the chat endpoint; answer is the
// decoded body of a 2xx answer, else empty with the thread's error set. requestFlags not 0 sends flag 32.
void AIU_CallOpenAIChat(const std::wstring& prompt,
                        int32_t requestFlags,
                        std::wstring& answer,
                        const std::string& imageBase64,
                        const std::string& imageMime);
// Reads a chat answer into the call state. clipboardMode: 0 no copy, 1 copy, else the module's switch.
void AnalyzeOpenAIChatResponse(const std::wstring& answer, int32_t clipboardMode);
// Call and reading in one; the assistant's text, empty on any failure (see AIU_GetLastErrorCode).
std::wstring AIU_ChatCompletion(const std::wstring& prompt,
                                const std::string& imageBase64,
                                const std::string& imageMime);
std::wstring AIU_ChatCompletion_WithHistory(const AIU_TextList& messages);
