// The HuggingFace inference client module (prefix AIH_): settings, call state and inference.
#pragma once

#include "ai/providers/huggingface_inference.h"
#include "ai/providers/huggingface_settings.h"
