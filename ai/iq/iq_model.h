// The IQ model layer (prefix IQAPI_): the model key that IQ strategy calls pass to LMS_SimpleChat, the default
// answer length, and the readiness check the workers run before their first call. A thread inside a run (a task
// thread) has a model and a token limit of its own; everywhere else the process defaults apply. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kIQMinTokens = 256;
constexpr int32_t kIQMaxTokens = 131072;
constexpr int32_t kIQDefaultTokens = 2048;

// Detects LM Studio's loaded models and picks the IQ model (the selected model when loaded, else loaded slot 1).
// The number of loaded models; 0 when none or the server is not reachable (last error then set).
int32_t IQAPI_Init();
int32_t IQAPI_EnsureReady();  // 1 when a model is set (without contacting the server), else IQAPI_Init() != 0
// Inside a run these set and read the run's own values (an unset one reads as the process default); outside a
// run they set and read the process defaults.
void IQAPI_SetModel(const std::string& model);
std::string IQAPI_GetModel();
void IQAPI_SetMaxTokens(int32_t n);  // n <= 0 ignored; else kept within 256..131072
int32_t IQAPI_GetMaxTokens();
int32_t IQAPI_ResolveMaxTokens(int32_t requested);  // requested <= 0 takes the stored value; within 256..131072
int32_t IQAPI_EffectiveMaxTokens(int32_t requested);
std::string IQAPI_GetLastError();

// The model and token limit of one run; "" and 0 leave the process default in force.
struct IQRunSettings {
    bool active = false;  // false: the thread is in no run
    std::string model;
    int32_t maxTokens = 0;
};
IQRunSettings IQAPI_CurrentRun();  // the calling thread's run
// Puts the calling thread into a run holding these settings until the scope ends, then restores what it replaced.
// A task thread opens one with the run of the thread that started it, so the task's helper threads share its model.
class IQRunScope {
  public:
    explicit IQRunScope(const IQRunSettings& run);
    ~IQRunScope();
    IQRunScope(const IQRunScope&) = delete;
    IQRunScope& operator=(const IQRunScope&) = delete;

  private:
    IQRunSettings replaced_;
};

// "Failed to initialize IQAPI. " with the reason IQAPI_Init left (the LM Studio address it could not reach or that
// has no model loaded, and the IQ model), and what to do about it: the error a strategy reports for a failed
// initialisation.
std::string IQAPI_InitFailureText();
