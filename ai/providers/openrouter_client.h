// The OpenRouter client module (prefix AIO_): settings, call state, chat, vision, embeddings, images, model list,
// generation statistics, key limits and the module's key file.
#pragma once

#include "ai/providers/openrouter_account.h"
#include "ai/providers/openrouter_chat.h"
#include "ai/providers/openrouter_keyfile.h"
#include "ai/providers/openrouter_media.h"
#include "ai/providers/openrouter_settings.h"
#include "ai/providers/openrouter_state.h"
