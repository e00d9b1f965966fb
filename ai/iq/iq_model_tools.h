// "IQTools::GetModel" and "IQTools::SelectModel": the loaded LM Studio models and the model the IQ tools use.
// The choice is one process-wide text, filled with loaded slot 1 on first demand and changed only by SelectModel.
#pragma once

#include <cstdint>
#include <string>

int32_t FM_IQ_GetModel(int32_t doc);     // client response; the caller frees it
int32_t FM_IQ_SelectModel(int32_t doc);  // client response; the caller frees it
// The selected model key; "" when none is selected and LM Studio has no model loaded.
std::string IQ_GetSelectedModel();
// The selected model key as it stands, without asking LM Studio; "" when none is selected yet.
std::string IQ_PeekSelectedModel();
// Forgets the choice, as at program start.
void INT_IQ_ResetSelectedModel();
