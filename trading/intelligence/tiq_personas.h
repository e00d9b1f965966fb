// Built-in catalogue of expert personas for multi-expert reasoning: general, trading and code sets of five each.
// Pure data; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExpertPersona {
    int32_t archetype = 0;  // 1 analyst, 2 critic, 3 creative, 4 detail, 5 strategist
    std::string name;
    std::string title;
    std::string system_prompt;
    float temperature = 0;
    std::string focus;
    std::string strength;
    std::string icon;  // one emoji, UTF-8
};

// Each replaces the list's content with one set of five and returns 5.
int32_t ExpertPersonas_LoadForDomain(const std::string& domain, std::vector<ExpertPersona>& list);
int32_t ExpertPersonas_LoadGeneral(std::vector<ExpertPersona>& list);
int32_t ExpertPersonas_LoadTrading(std::vector<ExpertPersona>& list);
int32_t ExpertPersonas_LoadCode(std::vector<ExpertPersona>& list);
int32_t TIQMV_LoadPersonas(std::vector<ExpertPersona>& list);
