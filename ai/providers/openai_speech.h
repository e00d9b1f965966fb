// Speech transcription (a multipart upload of an audio file) and speech synthesis (a JSON request whose MP3 answer
// is written to a file) of the OpenAI client module. Each is guarded by its service switch and reports through the
// calling thread's call state (openai_state.h).
#pragma once

#include <string>

// The transcript of audioPath (plain text), empty on failure. A blank language or prompt is not sent.
std::wstring AIU_SpeechToText(const std::wstring& audioPath, const std::string& language, const std::wstring& prompt);
// The same with a fixed transcription model for this call only.
std::wstring AIU_SpeechToTextGpt4o(const std::wstring& audioPath,
                                   const std::string& language,
                                   const std::wstring& prompt);
std::wstring AIU_SpeechToTextGpt4oMini(const std::wstring& audioPath,
                                       const std::string& language,
                                       const std::wstring& prompt);
std::wstring AIU_SpeechToTextGpt4oDiarize(const std::wstring& audioPath,
                                          const std::string& language,
                                          const std::wstring& prompt);

// The synthesis body as compact UTF-8 JSON ("mp3" answers); empty on any JSON failure, nothing logged.
std::string AIU_CreateOpenAISpeechJSONPayload(const std::wstring& text,
                                              const std::string& voice,
                                              const std::string& model);
// Speaks text into outputPath (an existing file is replaced); outputPath as given on success, empty on failure.
std::wstring AIU_TextToSpeech(const std::wstring& text, const std::wstring& outputPath);
