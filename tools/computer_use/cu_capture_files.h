// Capture files and image records: the "Captures" folder beside the program, the time stamp and the names built
// from it, and the image records that let a later tool call find a produced picture by a memory-store key.
//
// Texts are UTF-8 byte texts. No operation writes a log line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Local wall-clock time of the stamp; a seam so that tests can fix the clock (nullptr restores GetLocalTime).
using CuLocalTimeFn = void (*)(SYSTEMTIME& now);
void CU_SetLocalTimeSource(CuLocalTimeFn fn);

constexpr int32_t kMaxCaptureNameTries = 1000;  // names tried for one stamp before the first one is taken anyway

std::string CU_CaptureFolder();     // program folder + "Captures\"
std::string CU_CaptureTimeStamp();  // "YYYYMMDD_hhmmss", local time
// Capture folder + prefix + stamp + extension, or with "_2", "_3", ... before the extension when that name is taken.
// The name is claimed by creating the file empty, so that two captures within one second (on any thread, or in
// another instance) never share a file; the caller writes over it, or deletes it when it writes nothing. Without
// the folder nothing is claimed and the first name is returned. The folder is not created.
std::string CU_ClaimCapturePath(const std::string& prefix, const std::string& extension);
std::string CU_NewCaptureFilePath();  // CU_ClaimCapturePath("CU_", ".bmp"); creates the folder first
// A path in the capture folder that no file uses yet, ending in the extension (blank -> ".png"); the file is not
// created; the folder is.
std::string CU_NewCaptureTempPath(const std::string& extension);
int32_t CU_IsPermanentWord(const std::string& word);  // "permanent", "1", "true" -> 1
std::string CU_NormalizePathSlashes(const std::string& path);

// 1 when the record was stored under key. imageId is in and out: a blank one becomes "CU_IMG_" + stamp.
int32_t CU_StoreImageRecord(const std::string& key,
                            const std::string& filePath,
                            int32_t permanent,
                            const std::string& tool,
                            const std::string& operation,
                            const std::string& format,
                            int32_t width,
                            int32_t height,
                            std::string& imageId);
// The readers give 1 when a file path was found. A value that is not JSON is a bare path.
int32_t CU_RecallImageRef(const std::string& key, std::string& filePath, std::string& captureId);
int32_t CU_RecallImageFileRef(const std::string& key, std::string& filePath, std::string& captureId);
int32_t CU_RecallCaptureRecord(const std::string& key,
                               std::string& filePath,
                               std::string& captureId,
                               int32_t& hwnd,
                               std::string& source,
                               std::string& mode,
                               RECT& rect);
int32_t CU_JsonIntAt(int32_t doc, const std::string& path, int32_t defaultValue);

std::string CU_GetOpenAIImageModel();  // "OpenAIImageModel" of the configuration, default "gpt-image-1"
