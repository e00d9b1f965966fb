// "IQTools::Validate": an answer (generated, or the caller's) is reviewed against a checklist chosen by the
// validation type, corrected when the review finds issues and reviewed again, up to a number of attempts; run as
// an asynchronous IQ task.
#pragma once

#include <cstdint>
#include <string>

int32_t FM_IQ_Validate(int32_t requestDoc);
int32_t IQ_Thread_Validate(int32_t slotToken);
// The body the task thread runs on the rebuilt request document: a COMPLETED response with the validation result
// JSON, or FAILED with a code and a message. The caller frees the response.
int32_t IQ_Validate(int32_t requestDoc);

struct IQValidateArgs {
    std::string query;
    std::string origin;  // the request the prompts quote; the query when none is given
    std::string existing;
    std::string type;  // trimmed, "all" when absent
    int32_t maxAttempts = 3;
    bool preserve = true;
    std::string instruction;  // the delimiter instruction for the origin query
};
IQValidateArgs IQ_VAL_ReadArgs(int32_t requestDoc);
// The attempt count of a max_attempts text: absent gives 3; otherwise its rounded leading number within 1..5.
int32_t IQ_VAL_AttemptCount(const std::string& text);
std::string IQ_VAL_BuildReviewPrompt(const std::string& type,
                                     const std::string& answer,
                                     const std::string& question,
                                     bool preserve);
std::string IQ_VAL_BuildFixPrompt(const std::string& origin,
                                  const std::string& answer,
                                  const std::string& issues,
                                  const std::string& review,
                                  bool preserve);
// The issues a review names after "ISSUES:" (trimmed); "" when it names none.
std::string IQ_VAL_ExtractIssues(const std::string& review);
