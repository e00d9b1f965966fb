// Everything other folders may call of the OpenAI-compatible chat client (Groq, xAI and similar services).
#pragma once

#include "ai/providers/groq_chat.h"
#include "ai/providers/groq_settings.h"
#include "ai/providers/groq_stream.h"
#include "ai/providers/groq_vision.h"
