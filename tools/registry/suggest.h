// Closest-match suggestions of the dispatch layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Edit distance (insertions, deletions, substitutions) between two texts.
int32_t INT_RegEditDistance(const std::string& a, const std::string& b);
// "" or " Did you mean 'a', 'b' or 'c'?": up to three candidates whose edit distance to `requested` (both
// upper-cased) is below 8 and at most round(candidate length / 2 + 1), closest first (ties keep list order).
std::string INT_RegBuildDidYouMeanHint(const std::string& requested, const std::vector<std::string>& candidates);
