// The text rules of the Settings Hub's IQTools page: pipeline edits (add, remove, move), the complexity line and
// its cost warning, the description of a selected stage and the purpose of a catalogue tool. Pure functions over
// the staged texts; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trading/hub/settings/hub_signatures.h"

enum class SettingsHub_PipelineEdit { Add, Remove, MoveUp, MoveDown };

// The pipeline's items, trimmed, empty items left out; what the stage list shows and the index counts.
std::vector<std::string> SettingsHub_PipelineItems(const std::string& pipeline);
// The edited pipeline; `index` (0-based, the selected item) follows the moved item or the removal.
std::string SettingsHub_EditPipeline(const std::string& pipeline, SettingsHub_PipelineEdit edit, int32_t& index);
// The selected item in lower case; "" when the index names none.
std::string SettingsHub_SelectedStage(const std::string& pipeline, int32_t index);

std::string SettingsHub_ComplexityText(const SettingsHub_StagedIQTools& iq);  // "low (5)", "medium (12)", "high (20)"
std::string SettingsHub_CostWarning(const SettingsHub_StagedIQTools& iq);     // "" or " | WARNING: ..."
std::string SettingsHub_StageDescription(const std::string& stage);
std::string SettingsHub_ToolPurpose(const std::string& catalogueItem);
