#include "tools/registry/suggest.h"

#include <algorithm>
#include <cmath>

#include "tools/registry/reg_text.h"

namespace {

constexpr int32_t kMaxHintDistance = 8;  // a candidate must be closer than this
constexpr size_t kMaxHintNames = 3;

}  // namespace

int32_t INT_RegEditDistance(const std::string& a, const std::string& b) {
    std::vector<int32_t> prev(b.size() + 1);
    std::vector<int32_t> cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        prev[j] = static_cast<int32_t>(j);
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = static_cast<int32_t>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int32_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
        }
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

std::string INT_RegBuildDidYouMeanHint(const std::string& requested, const std::vector<std::string>& candidates) {
    const std::string key = regtext::Upper(requested);
    struct Hit {
        int32_t distance;
        size_t order;
    };
    std::vector<Hit> hits;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int32_t d = INT_RegEditDistance(key, regtext::Upper(candidates[i]));
        const double limit = std::nearbyint(static_cast<double>(candidates[i].size()) / 2.0 + 1.0);
        if (d < kMaxHintDistance && d <= limit) {
            hits.push_back({d, i});
        }
    }
    if (hits.empty()) {
        return std::string();
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.distance < y.distance; });
    const size_t n = std::min(hits.size(), kMaxHintNames);
    std::string text = " Did you mean ";
    for (size_t k = 0; k < n; ++k) {
        if (k > 0) {
            text += (k == n - 1) ? " or " : ", ";
        }
        text += "'" + candidates[hits[k].order] + "'";
    }
    return text + "?";
}
