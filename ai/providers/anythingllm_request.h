// The AnythingLLM module's one request function: a JSON request with the module's key as Bearer header whose
// decoded answer becomes the calling thread's last response.
#pragma once

#include <cstdint>
#include <string>

// method: GET, POST, PUT or DELETE (any case, blanks around it); key: empty means the module key. 0 on success,
// else the code it reported (900, 901, 902, 904, 905, 908). The raw answer bytes stay on the thread also after a
// failure; the decoded answer is the last response, for an error status too.
int32_t AIN_CallAPI(const std::string& method, const std::string& url, const std::string& body, const std::string& key);
