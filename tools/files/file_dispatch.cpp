#include "tools/files/file_tools.h"

#include "json/args.h"
#include "tools/files/file_common.h"
#include "tools/files/search_in_files.h"
#include "tools/registry/dispatch.h"

using filetools::Lower;
using filetools::Trim;

namespace {

constexpr const char* kDispatcherTool = "FileTools::(dispatcher)";

struct Route {
    const char* function;  // lower-cased function name, compared exactly
    int32_t (*handler)(int32_t doc);
};

// Compared in order; the first equal name wins.
const Route kRoutes[] = {
    {"getinfo", &FM_File_GetInfo},
    {"getlines", &FM_File_GetLines},
    {"findtext", &FM_File_FindText},
    {"getdirectorylisting", &FM_File_GetDirectoryListing},
    {"directorylist", &FM_File_GetDirectoryListing},
    {"listdirectory", &FM_File_GetDirectoryListing},
    {"dirlist", &FM_File_GetDirectoryListing},
    {"readfile", &FM_File_ReadFile},
    {"writefile", &FM_File_WriteFile},
    {"appendtofile", &FM_File_AppendToFile},
    {"delete", &FM_File_Delete},
    {"move", &FM_File_Move},
    {"copy", &FM_File_Copy},
    {"createdirectory", &FM_File_CreateDirectory},
    {"compare", &FM_File_Compare},
    {"list", &FM_File_List},
    {"searchinfiles", &FM_File_SearchInFiles},
    {"fileexists", &FM_File_FileExists},
    {"configureprotection", &FM_File_ConfigureProtection},
};

// The second "::"-separated field, or the whole name when that field is empty.
std::string FunctionPart(const std::string& lowerName) {
    const size_t sep = lowerName.find("::");
    if (sep == std::string::npos)
        return lowerName;
    const size_t start = sep + 2;
    const size_t next = lowerName.find("::", start);
    const std::string field = lowerName.substr(start, next == std::string::npos ? std::string::npos : next - start);
    return field.empty() ? lowerName : field;
}

}  // namespace

void INT_RegisterTools_File(ToolFullDefArray& tools, int32_t& count) {
    INT_RegisterTool_File_GetInfo(tools, count);
    INT_RegisterTool_File_GetLines(tools, count);
    INT_RegisterTool_File_FindText(tools, count);
    INT_RegisterTool_File_GetDirectoryListing(tools, count);
    INT_RegisterTool_File_List(tools, count);
    INT_RegisterTool_File_ReadFile(tools, count);
    INT_RegisterTool_File_WriteFile(tools, count);
    INT_RegisterTool_File_AppendToFile(tools, count);
    INT_RegisterTool_File_Delete(tools, count);
    INT_RegisterTool_File_Move(tools, count);
    INT_RegisterTool_File_Copy(tools, count);
    INT_RegisterTool_File_CreateDirectory(tools, count);
    INT_RegisterTool_File_Compare(tools, count);
    INT_RegisterTool_File_SearchInFiles(tools, count);
    // The archive tools (Zip, Unzip) are not part of this build.
    INT_RegisterTool_File_FileExists(tools, count);
    // ListZipContents: not part of this build.
    INT_RegisterTool_File_ConfigureProtection(tools, count);
}

int32_t FM_File_Dispatcher(int32_t doc) {
    std::string name;
    int32_t status = 0;
    if (JSON_ReadArgString(doc, "params.name", name, 3, 1, 0, 0, 0, 1, ",", &status) == 0 || Trim(name).empty())
        return filetools::ToolError(kDispatcherTool, "MISSING_NAME", "Missing params.name.");
    const std::string function = FunctionPart(Lower(Trim(name)));
    for (const Route& r : kRoutes) {
        if (function == r.function)
            return r.handler(doc);
    }
    const std::string hint = INT_FindClosestToolInCategory("FileTools", function);
    return filetools::ToolError(kDispatcherTool, "UNKNOWN_FUNCTION",
                                "FileTools function not found: " + function + hint);
}
