// The OpenAI client module (prefix AIU_): settings, call state, chat, Responses, embeddings, model list, vision,
// images, speech and tool calls.
#pragma once

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_chat.h"
#include "ai/providers/openai_images.h"
#include "ai/providers/openai_models.h"
#include "ai/providers/openai_responses.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_speech.h"
#include "ai/providers/openai_state.h"
#include "ai/providers/openai_tools.h"
#include "ai/providers/openai_vision.h"
