// The HuggingFace inference client module (prefix AIH_): its process-wide settings, the task kinds, the calling
// thread's call state with its result fields, and the module logger. Codes 600..612 and 699.
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"

constexpr int32_t kAiCodeBaseHuggingFace = 600;
constexpr int32_t kAihErrInput = kAiCodeBaseHuggingFace + kAiErrInput;          // 600
constexpr int32_t kAihErrNoKey = kAiCodeBaseHuggingFace + kAiErrNoKey;          // 601
constexpr int32_t kAihErrNoModel = kAiCodeBaseHuggingFace + kAiErrNoModel;      // 602
constexpr int32_t kAihErrBuild = kAiCodeBaseHuggingFace + kAiErrBuild;          // 603
constexpr int32_t kAihErrHttp = kAiCodeBaseHuggingFace + kAiErrHttp;            // 604
constexpr int32_t kAihErrDecode = kAiCodeBaseHuggingFace + kAiErrDecode;        // 605
constexpr int32_t kAihErrJson = kAiCodeBaseHuggingFace + kAiErrJson;            // 606
constexpr int32_t kAihErrFields = kAiCodeBaseHuggingFace + kAiErrFields;        // 607
constexpr int32_t kAihErrService = kAiCodeBaseHuggingFace + kAiErrService;      // 608
constexpr int32_t kAihErrFile = kAiCodeBaseHuggingFace + 9;                     // 609
constexpr int32_t kAihErrContentType = kAiCodeBaseHuggingFace + 11;             // 611
constexpr int32_t kAihErrUnsupported = kAiCodeBaseHuggingFace + 12;             // 612
constexpr int32_t kAihErrClipboard = kAiCodeBaseHuggingFace + kAiErrClipboard;  // 699
constexpr int32_t kAihLogMaxLines = 100;

// Task kinds (AIH_SetTaskType).
constexpr int32_t kAihTaskTextGeneration = 1;
constexpr int32_t kAihTaskTextClassification = 2;
constexpr int32_t kAihTaskZeroShot = 3;
constexpr int32_t kAihTaskQuestionAnswering = 4;
constexpr int32_t kAihTaskSummarization = 5;
constexpr int32_t kAihTaskFeatureExtraction = 6;
constexpr int32_t kAihTaskImageClassification = 7;
constexpr int32_t kAihTaskObjectDetection = 8;

constexpr char kAihDefaultModel[] = "gpt2";
constexpr char kAihDefaultBaseEndPoint[] = "https://api-inference.huggingface.co/models/";
constexpr char kAihDefaultCandidateLabels[] = "positive,negative,neutral";
constexpr uint32_t kAihDefaultMaxTokens = 50;

// --- frame
int32_t AIH_GetLastErrorCode();
std::wstring AIH_GetLastError();
std::string AIH_GetLog();
void AIH_ClearCallState(int32_t whole);
// Clears the thread's HTTP error state with its log and the module call state with its log, stores every default
// and empties the thread's result fields.
void AIH_Initialize();

// --- settings (process-wide; texts are UTF-8)
void AIH_SetAPI_Key(const std::string& key);
std::string AIH_GetAPI_Key();
void AIH_SetModel(const std::string& model);
std::string AIH_GetModel();
void AIH_SetBaseEndPoint(const std::string& url);
std::string AIH_GetBaseEndPoint();
void AIH_SetMaxTokens(uint32_t count);
uint32_t AIH_GetMaxTokens();
void AIH_SetMinLength(uint32_t count);
uint32_t AIH_GetMinLength();
// Sampling values: a plain decimal number inside the setting's range is kept as text; anything else stores an
// empty text (not sent) and reports 600, except an empty argument, which reports nothing.
void AIH_SetTemperature(const std::string& text);
std::string AIH_GetTemperature();
void AIH_SetTopP(const std::string& text);
std::string AIH_GetTopP();
void AIH_SetTopK(const std::string& text);
std::string AIH_GetTopK();
void AIH_SetRepetitionPenalty(const std::string& text);
std::string AIH_GetRepetitionPenalty();
void AIH_SetDoSample(int32_t on);
int32_t AIH_GetDoSample();
void AIH_SetTaskType(int32_t kind);
int32_t AIH_GetTaskType();
void AIH_SetCandidateLabels(const std::string& labels);
std::string AIH_GetCandidateLabels();
void AIH_SetCopyToClipboard(int32_t on);
int32_t AIH_GetCopyToClipboard();

// --- results of the calling thread's last call
std::wstring AIH_GetLastErrorBody();
std::string AIH_GetLastRawResponse();
std::wstring AIH_GetContent();
std::wstring AIH_GetResultText();
std::string AIH_GetContentBytes();  // UTF-8
std::wstring AIH_GetRawResultJSON();
std::wstring AIH_GetAnswer();
std::wstring AIH_GetEmbeddings();
int32_t AIH_GetWordCount();
std::wstring AIH_GetFinishReason();
int32_t AIH_GetTotalTokens();
int32_t AIH_GetAuxValue();
