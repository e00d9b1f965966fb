// The AnythingLLM client module (prefix AIN_): settings and call state, the request layer, the OpenAI-compatible
// operations and the gated native and administrative ones.
#pragma once

#include "ai/providers/anythingllm_native.h"
#include "ai/providers/anythingllm_openai.h"
#include "ai/providers/anythingllm_request.h"
#include "ai/providers/anythingllm_settings.h"
