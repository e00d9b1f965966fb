// The applications of the Office tool table (folder-internal). A row belongs to the application whose word leads
// its method key ("Office::PPT_AddSlide" -> "ppt_addslide" -> PowerPoint); registration keeps the rows of the
// detected applications and the dispatcher refuses calls to the others.
#pragma once

#include <cstdint>
#include <string>

struct OfficeApp {
    const char* word;       // the first word of a method key
    int32_t (*detected)();  // on the Office work thread only
    const char* notInstalled;
    const char* unknownPrefix;  // the UNKNOWN_METHOD text before the method key
};

// The application whose word leads the method key, nullptr when none does.
const OfficeApp* INT_Office_AppOf(const std::string& method);
