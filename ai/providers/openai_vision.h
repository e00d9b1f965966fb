// Questions about an image to an OpenAI chat model, through the module's chat call and answer reader.
#pragma once

#include <string>

// The assistant's text about the image (Base64 text and its MIME type), empty on failure.
std::wstring AIU_VisionCompletion(const std::wstring& prompt,
                                  const std::string& imageBase64,
                                  const std::string& imageMime);
// The same for an image file; an empty MIME type is taken from the file's extension (png, jpg, jpeg, webp, gif,
// bmp). The file is refused when missing, of another type without a MIME type, or beyond the encoder's cap.
std::wstring AIU_VisionFromFile(const std::wstring& prompt,
                                const std::wstring& imagePath,
                                const std::string& imageMime);
