// The model list of the OpenAI client module (or of any compatible service whose chat endpoint is set).
#pragma once

#include <string>

// The service's JSON answer to GET <chat endpoint base>/models, unchanged; empty on any failure (the thread's
// call state holds the reason; an earlier code stays until a new error is logged).
std::wstring AIU_ListModelsJSON();
std::wstring AIU_ListModelsJSON2();
