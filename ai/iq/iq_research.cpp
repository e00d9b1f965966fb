// "IQTools::Research" hands a copy of the request to the web research and marks the answer as its own. Unlike the
// strategies it starts no task: the research runs on the connection thread for up to its time budget. Stateless.
#include "ai/iq/iq_research.h"

#include "ai/iq/iq_args.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "server/tools_call.h"
#include "tools/web/web_research.h"

// The research document (or the research's error document) with "result.tool.name" set to "IQTools::Research";
// an INTERNAL_ERROR document when the request cannot be copied. The caller's request is never changed.
int32_t FM_IQ_Research(int32_t requestDoc) {
    const JsonDoc copy(W_JSON_ParseStringUtf8(IQ_JsonDocText(requestDoc)));
    if (!copy) {
        return MCP_BuildErrorPayload("INTERNAL_ERROR", "Failed to prepare IQ research request");
    }
    W_JSON_SetStringByPathUtf8(copy.get(), "params.name", "WebTools::Research");
    const int32_t result = FM_Web_Research(copy.get());
    if (result > 0) {
        W_JSON_SetStringByPathUtf8(result, "result.tool.name", "IQTools::Research");
    }
    return result;
}
