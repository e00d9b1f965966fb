// The OpenAI client's settings from the configuration: its service switches and image endpoints.
#pragma once

#include <cstdint>

// Sets the service switches and the image endpoints from the loaded document `doc`; the key is handed over
// before. Called by the configuration load (the applyOpenAISettings slot of ConfigAppliers).
void AIU_ApplyConfig(int32_t doc);
// A new configuration file: no key, every service off (the resetOpenAI slot).
void AIU_ApplyFactoryDefaults();
