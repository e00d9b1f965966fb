// The built-in chat API's upstream: the one file of the API that reaches the endpoint profile, the LM Studio client
// and the IQ execution facade. No state of its own; each call runs on the calling connection thread and the clients
// guard their own state.
#include "server/chat_api_upstream.h"

#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_exec_report.h"
#include "core/log.h"
#include "ai/local/endpoint_profile.h"
#include "ai/local/iq_selector.h"
#include "ai/local/lms_chat.h"
#include "ai/local/lms_mcp_chat.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_state.h"
#include "ai/local/lms_tools.h"
#include "config/endpoint_settings.h"
#include "core/plain_text.h"
#include "server/chat_api_strategy.h"

namespace {

// The facade's records for one chat API run: synchronous, the soft time-out as the wait, the chain run as IQ tools.
void INT_FillExecRecords(const std::string& prompt,
                         const std::string& model,
                         const std::string& systemText,
                         const BuiltInApiIQRequest& request,
                         IQExecPrompt& execPrompt,
                         IQExecRequest& execRequest) {
    IQExec_ClearPrompt(execPrompt);
    IQExec_Store(execPrompt.source, "lmchat");
    IQExec_Store(execPrompt.prompt, prompt);
    IQExec_Store(execPrompt.model, IQExec_BuildModelRoute("local", model));
    IQExec_Store(execPrompt.system_prompt, systemText);
    execPrompt.wait_sync = 1;
    execPrompt.wait_timeout_seconds = request.softTimeoutSec;
    execPrompt.soft_timeout_seconds = request.softTimeoutSec;
    IQExec_DefaultRequest(execRequest);
    IQExec_Store(execRequest.iq_chain, request.chain);
    execRequest.use_direct_lm = request.direct;
    execRequest.use_tools = request.chain.empty() ? 0 : 1;
    execRequest.cot_max_steps = request.cotSteps;
    execRequest.mv_vote_count = request.votes;
}

}  // namespace

bool INT_Api_UpstreamEnabled() {
    return EndpointProfile_IsEnabled() != 0 && MCP_Endpoint_GetSettings().lmStudio.enabled != 0;
}

ApiModelSelector INT_Api_ParseSelector(const std::string& model) {
    ApiModelSelector s;
    s.parsed = EndpointProfile_ParseModelSelector(model, s.backendModel, s.profile, s.options, s.warning, s.tools) != 0;
    if (s.backendModel.find('\0') != std::string::npos)
        s.backendModel.clear();
    return s;
}

std::string INT_Api_PseudoModelList() {
    return EndpointProfile_ListModelsJSON();
}

void INT_Api_PointClientAtUpstream() {
    LMS_Init(MCP_Endpoint_GetLMStudioBaseUrl());
}

std::string INT_Api_LoadedInstance() {
    const std::string first = LMS_GetLoadedModelInstance(1);
    return first.empty() ? LMS_GetLoadedModelInstance(2) : first;
}

std::string INT_Api_DirectChat(const std::string& model,
                               const std::string& systemText,
                               const std::string& prompt,
                               float temperature,
                               int32_t maxTokens) {
    return LMS_ChatWithRecovery(model, systemText, prompt, temperature, maxTokens, 0, 1, 0);
}

std::string INT_Api_ChatWithTools(const std::string& model,
                                  const std::string& messagesJson,
                                  float temperature,
                                  int32_t maxTokens,
                                  const std::string& toolsJson) {
    return LMS_ChatWithTools(model, messagesJson, temperature, maxTokens, toolsJson);
}

std::string INT_Api_NativeMcpChat(const std::string& model,
                                  const std::string& input,
                                  float temperature,
                                  int32_t maxTokens) {
    return LMS_NativeMcpChatCompletion(model, input, temperature, maxTokens, std::string(), 0);
}

std::string INT_Api_UpstreamLastError() {
    return LMS_GetLastError();
}

std::string INT_Api_UpstreamErrorText() {
    const std::string error = LMS_GetLastError();
    return error.empty() ? std::string("upstream model returned empty response") : error;
}

int32_t BuiltInApi_RunIQExecutors(const std::string& prompt,
                                  const std::string& model,
                                  const std::string& systemText,
                                  const BuiltInApiIQRequest& request,
                                  std::string& finalText,
                                  std::string& report) {
    finalText.clear();
    report.clear();
    IQExecPrompt execPrompt;
    IQExecRequest execRequest;
    INT_FillExecRecords(prompt, model, systemText, request, execPrompt, execRequest);
    const IQExecReport run = IQExec_RunReported(execPrompt, execRequest);
    report = run.text;
    MCP_Log(kLogInfo, "BuiltInApi_RunIQExecutors: " + IQExec_ReportLogFields(run));
    if (!IQExec_ReportSucceeded(run))
        return 0;
    finalText = run.output;
    return 1;
}
