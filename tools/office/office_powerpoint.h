// PowerPoint presentations: the PowerPoint application object, its open-presentation registry (ids "PPT_..."),
// the six operations and their tool handlers. Everything here runs on the Office work thread (office_core.h); the
// outward wrappers at the end move their call there themselves.
//
// Every operation returns 1 or 0 and writes a JSON object text into its last argument; on 0 the Office last error
// holds the message the handler reports.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

// --- operations
int32_t INT_PPT_EnsureApp();
// Closes every registered presentation without saving and quits PowerPoint.
void INT_PPT_Shutdown();
// Slides of a presentation object; 0 for an empty object or unreadable slides.
int32_t INT_PPT_SlideCount(IDispatch* presentation);
int32_t INT_PPT_CreatePresentation(std::wstring& out);
int32_t INT_PPT_OpenPresentation(const std::wstring& path, std::wstring& out);
// `position`: "end" (or empty) appends; otherwise the 1-based index the new slide takes.
int32_t INT_PPT_AddSlide(const std::wstring& id, int32_t layout, const std::wstring& position, std::wstring& out);
// `shape`: a shape name, or one of the aliases Title, Content, Text, Body, Subtitle.
int32_t INT_PPT_AddText(const std::wstring& id,
                        int32_t slideIndex,
                        const std::wstring& shape,
                        const std::wstring& text,
                        std::wstring& out);
int32_t INT_PPT_ExportPDF(const std::wstring& id, const std::wstring& path, std::wstring& out);
// `id` "all" (any case) closes every registered presentation.
int32_t INT_PPT_ClosePresentation(const std::wstring& id, int32_t saveChanges, std::wstring& out);

// --- tool handlers (request document in, ClientResponse out)
int32_t FM_Office_PPT_CreatePresentation(int32_t request);
int32_t FM_Office_PPT_OpenPresentation(int32_t request);
int32_t FM_Office_PPT_AddSlide(int32_t request);
int32_t FM_Office_PPT_AddText(int32_t request);
int32_t FM_Office_PPT_ExportPDF(int32_t request);
int32_t FM_Office_PPT_ClosePresentation(int32_t request);

// --- outward wrappers
int32_t PPT_CreatePresentation(std::wstring& out);
int32_t PPT_OpenPresentation(const std::wstring& path, std::wstring& out);
int32_t PPT_AddSlide(const std::wstring& id, int32_t layout, const std::wstring& position, std::wstring& out);
int32_t PPT_AddText(const std::wstring& id,
                    int32_t slideIndex,
                    const std::wstring& shape,
                    const std::wstring& text,
                    std::wstring& out);
int32_t PPT_ExportPDF(const std::wstring& id, const std::wstring& path, std::wstring& out);
int32_t PPT_ClosePresentation(const std::wstring& id, int32_t saveChanges, std::wstring& out);
