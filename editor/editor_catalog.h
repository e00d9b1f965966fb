// The editor's built-in tool catalogue: entry lines "name=digit|description", each ended by CR LF.
#pragma once

#include <cstdint>
#include <string>

std::string Tool_CatalogText();                                // the whole catalogue
int32_t Tool_CatalogCount();                                   // its entries (265)
std::string Tool_CatalogEntry(int32_t n);                      // "name=digit" of entry n (1-based); empty outside
std::string Tool_CatalogDescription(const std::string& name);  // exact name; empty when no entry carries it
