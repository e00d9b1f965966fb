// The LM Studio client (prefix LMS_): state and policies, model discovery and slots, instances and resolution,
// the provider-model selector, local chat with recovery, the tool-call loop and vision, chat over a history, the
// native and remote MCP chats, and the advanced chat modes.
#pragma once

#include "ai/local/lms_advanced.h"
#include "ai/local/lms_chat.h"
#include "ai/local/lms_history.h"
#include "ai/local/lms_instances.h"
#include "ai/local/lms_mcp_chat.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "ai/local/lms_tools.h"
