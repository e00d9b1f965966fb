// The IQ model-selector syntax of the endpoint and the built-in chat API ("iq/<profile>(+<profile>)[:<model>]
// [;option=value...]" and curated aliases such as "DOVizuro_Research"), and the pseudo model list that offers
// the selectors to OpenAI-style clients. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kIqToolsUnspecified = -1;

// 1 when the selector parses: backendModel (empty for an "iq/" selector without a model), profiles joined by "+",
// options as compact JSON text, warning (notes on what was ignored) and tools (-1, 0 or 1). 0 on failure, with
// the error in warning (empty for an empty selector) and the other outputs empty.
int32_t EndpointProfile_ParseModelSelector(const std::string& selector,
                                           std::string& backendModel,
                                           std::string& profiles,
                                           std::string& options,
                                           std::string& warning,
                                           int32_t& tools);
// The pseudo model list as compact JSON text; "{}" when no document can be created.
std::string EndpointProfile_ListModelsJSON();
