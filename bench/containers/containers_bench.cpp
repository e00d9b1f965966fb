// Ordered map and array sort of the container library against the standard library on the same data.
// Prints, per measurement, our time, the standard library's time, and the ratio ours / standard (lower is better).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/containers.h"

namespace {

// Also the divisor for every ns/op figure, so the sort's figure is per element sorted, not per
// comparison.
constexpr int kKeys = 200000;
constexpr int kRounds = 5;  // best of kRounds is reported

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// run() does its own timing and returns milliseconds, so whatever it builds before starting its
// clock or frees after stopping it stays out of the figure. The start value 1e300 lies above any
// real time, so the first round replaces it.
template <class F>
double BestMs(F&& run) {
    double best = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        best = std::min(best, run());
    }
    return best;
}

// Lengths run from 4 to 24 and characters from 0x20 to 0x7E, both ends included, one UTF-16 unit
// each. The seed fixes the sequence, so every run of one build measures the same keys. Duplicates
// are not removed, so a map may end up with fewer than n entries.
std::vector<std::wstring> MakeKeys(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(4, 24);
    std::uniform_int_distribution<int> ch(0x20, 0x7E);
    std::vector<std::wstring> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::wstring k(static_cast<size_t>(len(rng)), L' ');
        for (wchar_t& c : k) {
            c = static_cast<wchar_t>(ch(rng));
        }
        keys.push_back(std::move(k));
    }
    return keys;
}

void Report(const char* what, double ours, double theirs, int ops) {
    std::printf("%-28s ours %9.2f ms (%7.1f ns/op)   std %9.2f ms (%7.1f ns/op)   ratio %5.2f\n", what, ours,
                ours * 1e6 / ops, theirs, theirs * 1e6 / ops, ours / theirs);
}

}  // namespace

int main() {
    const std::vector<std::wstring> keys = MakeKeys(kKeys, 1);
    std::vector<std::wstring> probes = keys;
    // A seed of its own keeps the probe order repeatable yet unrelated to insertion order; both
    // maps are probed in this same order.
    std::shuffle(probes.begin(), probes.end(), std::mt19937(2));
    std::printf("%d random printable keys of 4-24 UTF-16 code units, best of %d rounds\n", kKeys, kRounds);

    // Inserting every key into an empty map.
    long long sinkOurs = 0;
    // The sinks use every result and are printed at the end, so the optimiser cannot drop the
    // measured work. Looked-up indices sum to roughly 1e11 over five rounds, too much for 32 bits.
    long long sinkStd = 0;
    const double insertOurs = BestMs([&] {
        // Each round needs a new map, otherwise later rounds would only overwrite existing keys.
        const int32_t map = WsLnTreNew();
        const auto t0 = Clock::now();
        for (int i = 0; i < kKeys; ++i) {
            WsLnTreSet(map, keys[static_cast<size_t>(i)], i, 0);
        }
        const double ms = Ms(Clock::now() - t0);
        sinkOurs += WsLnTreCount(map);
        WsLnTreFree(map);
        return ms;
    });
    const double insertStd = BestMs([&] {
        std::map<std::wstring, int32_t> map;
        const auto t0 = Clock::now();
        for (int i = 0; i < kKeys; ++i) {
            map[keys[static_cast<size_t>(i)]] = i;
        }
        // The time is taken before the map goes out of scope, so its destructor is not measured.
        const double ms = Ms(Clock::now() - t0);
        sinkStd += static_cast<long long>(map.size());
        return ms;
    });
    Report("WsLnTre insert", insertOurs, insertStd, kKeys);

    // Looking every key up again in shuffled order.
    const int32_t ours = WsLnTreNew();
    std::map<std::wstring, int32_t> theirs;
    for (int i = 0; i < kKeys; ++i) {
        WsLnTreSet(ours, keys[static_cast<size_t>(i)], i, 0);
        theirs[keys[static_cast<size_t>(i)]] = i;
    }
    const double lookupOurs = BestMs([&] {
        const auto t0 = Clock::now();
        for (const std::wstring& k : probes) {
            sinkOurs += WsLnTreGet(ours, k);
        }
        return Ms(Clock::now() - t0);
    });
    const double lookupStd = BestMs([&] {
        const auto t0 = Clock::now();
        for (const std::wstring& k : probes) {
            auto it = theirs.find(k);
            sinkStd += it == theirs.end() ? 0 : it->second;
        }
        return Ms(Clock::now() - t0);
    });
    Report("WsLnTre lookup", lookupOurs, lookupStd, kKeys);
    WsLnTreFree(ours);

    // Sorting the same unsorted texts (ordinal order in both).
    const double sortOurs = BestMs([&] {
        // Filled anew each round, because sorting the array of the previous round would measure
        // already sorted input.
        const int32_t arr = WsArrNew();
        for (const std::wstring& k : keys) {
            WsArrAdd(arr, k);
        }
        const auto t0 = Clock::now();
        WsArrSort(arr);
        const double ms = Ms(Clock::now() - t0);
        sinkOurs += WsArrGet(arr, 0).size();
        WsArrFree(arr);
        return ms;
    });
    const double sortStd = BestMs([&] {
        std::vector<std::wstring> v = keys;
        const auto t0 = Clock::now();
        std::sort(v.begin(), v.end());
        const double ms = Ms(Clock::now() - t0);
        sinkStd += static_cast<long long>(v.front().size());
        return ms;
    });
    Report("WsArr sort", sortOurs, sortStd, kKeys);

    // Both sums gather the same quantities: map sizes, looked-up values and the length of the
    // first sorted text. Containers that agree therefore print two equal numbers.
    std::printf("(checksums %lld %lld)\n", sinkOurs, sinkStd);
    return 0;
}
