// FileTools::SearchInFiles: a recursive grep below a root folder with include/exclude glob lists, matching either
// the regular-expression dialect (tools/data/regex_dialect.h, over UTF-8 bytes) or a literal substring (over UTF-16
// text). The FileTools family registers the tool and routes "tools/call" requests to the handler.
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"

// Handler: `doc` is the request document handle; the result is a ClientResponse document handle ("COMPLETED"
// with the compact JSON result text, or "ERROR" with the formatted tool error).
int32_t FM_File_SearchInFiles(int32_t doc);
