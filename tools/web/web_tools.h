// The web tools that other families call in process: "WebTools::Search" through FM_Web_Dispatcher. The family is
// not offered to clients (it registers no tools); IQ tools reach it directly.
#pragma once

#include <cstdint>

// The response of the "WebTools::" tool named by "params.name" (a ClientResponse), or an UNKNOWN_FUNCTION error
// document. The caller frees both documents.
int32_t FM_Web_Dispatcher(int32_t doc);
int32_t FM_Web_Search(int32_t doc);
