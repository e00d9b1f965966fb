// Parse and serialise speed of the JSON library against two established C++ JSON libraries on the same documents:
// a tools/list answer of about 1 MB and an array of records of about 25 MB. Prints MB/s (the documents' UTF-8
// size per second, best of several rounds) and the ratios ours / theirs in time (lower is better).
//
// The other libraries read UTF-8 bytes, ours a UTF-16 string (its interface); the UTF-8 to UTF-16 conversion that
// a caller holding bytes would add (W_JSON_Utf8ToWString, as the server does with a request body) is shown on its
// own line, beside the platform's MultiByteToWideChar. All three write UTF-8; our UTF-16 serialiser is shown on a
// line of its own.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "json/json.h"

// The two libraries come from Debian's rapidjson-dev and nlohmann-json3-dev; bench.cmake beside this file puts
// /usr/include behind the toolchain's headers. Without them the program only says so.
#if __has_include("rapidjson/document.h") && __has_include("nlohmann/json.hpp")
#define JSON_BENCH_PEERS 1
#include "nlohmann/json.hpp"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#else
#define JSON_BENCH_PEERS 0
#endif

#if JSON_BENCH_PEERS
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

template <class F>
double BestMs(int rounds, F&& run) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        best = std::min(best, run());
    }
    return best;
}

std::string Words(std::mt19937& rng, int count) {
    static const char* const kWords[] = {"file",   "path",  "read",    "the",       "of",         "text", "when",
                                         "window", "value", "returns", "encoded",   "unicode",    "line", "number",
                                         "a",      "tool",  "process", "\\\"q\\\"", "caf\\u00e9", "\\n"};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kWords)) - 1);
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) {
            out += ' ';
        }
        out += kWords[pick(rng)];
    }
    return out;
}

// A tools/list answer: tools with a name, a description and an input schema of a few typed properties.
std::string ToolsList(size_t targetBytes) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> props(1, 8);
    std::uniform_int_distribution<int> words(4, 40);
    static const char* const kTypes[] = {"string", "integer", "boolean", "number", "array"};
    std::string s = "{\"jsonrpc\":\"2.0\",\"id\":17,\"result\":{\"tools\":[";
    for (int t = 0; s.size() < targetBytes; ++t) {
        if (t) {
            s += ',';
        }
        s += "{\"name\":\"Family" + std::to_string(t % 40) + "::Tool" + std::to_string(t) + "\",\"description\":\"" +
             Words(rng, words(rng)) + "\",\"inputSchema\":{\"type\":\"object\",\"properties\":{";
        const int n = props(rng);
        for (int p = 0; p < n; ++p) {
            if (p) {
                s += ',';
            }
            const char* type = kTypes[static_cast<size_t>(rng() % std::size(kTypes))];
            s += "\"arg_" + std::to_string(p) + "\":{\"type\":\"" + type + "\",\"description\":\"" +
                 Words(rng, words(rng) / 2 + 1) + "\"";
            if (std::string(type) == "integer") {
                s += ",\"minimum\":0,\"maximum\":" + std::to_string(rng() % 100000) +
                     ",\"default\":" + std::to_string(rng() % 100);
            }
            s += "}";
        }
        s += "},\"required\":[\"arg_0\"]},\"annotations\":{\"readOnlyHint\":" +
             std::string(rng() % 2 ? "true" : "false") + ",\"openWorldHint\":false}}";
    }
    s += "]}}";
    return s;
}

// One array of small records of every value type.
std::string RecordArray(size_t targetBytes) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> real(-1000.0, 1000.0);
    std::string s = "[";
    char num[64];
    for (int i = 0; s.size() < targetBytes; ++i) {
        if (i) {
            s += ',';
        }
        snprintf(num, sizeof(num), "%.6g", real(rng));
        s += "{\"id\":" + std::to_string(i) + ",\"name\":\"record " + std::to_string(i) + "\",\"score\":" + num +
             ",\"active\":" + (i % 3 ? "true" : "false") + ",\"tags\":[\"" + Words(rng, 1) + "\",\"" + Words(rng, 1) +
             "\"],\"parent\":null}";
    }
    s += "]";
    return s;
}

std::wstring Widen(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

struct Row {
    const char* what;
    double oursMs;
    double rapidMs;
    double nlohmannMs;
};

void Print(const char* doc, double mb, const Row& r) {
    printf(
        "%-12s %-10s ours %8.1f ms %7.1f MB/s | rapidjson %7.1f ms %7.1f MB/s | nlohmann %7.1f ms %7.1f MB/s | "
        "ours/rapidjson %5.2fx  ours/nlohmann %5.2fx\n",
        doc, r.what, r.oursMs, mb / (r.oursMs / 1000), r.rapidMs, mb / (r.rapidMs / 1000), r.nlohmannMs,
        mb / (r.nlohmannMs / 1000), r.oursMs / r.rapidMs, r.oursMs / r.nlohmannMs);
}

void Run(const char* name, const std::string& text, int rounds) {
    const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    const std::wstring wide = Widen(text);
    printf("%s: %.2f MB UTF-8, %zu UTF-16 units\n", name, mb, wide.size());

    // Parsing; each library frees its document outside the timed part (ours is timed on its own below).
    int32_t doc = 0;
    Row parse{"parse", 0, 0, 0};
    parse.oursMs = BestMs(rounds, [&] {
        if (doc) {
            W_JSON_FreeHandle(doc);
        }
        const auto t0 = Clock::now();
        doc = W_JSON_ParseString(wide);
        return Ms(Clock::now() - t0);
    });
    if (doc == 0) {
        printf("  our parse failed: %ls\n", W_JSON_GetLastErrorText().c_str());
        return;
    }
    rapidjson::Document rapid;
    parse.rapidMs = BestMs(rounds, [&] {
        rapidjson::Document d;
        const auto t0 = Clock::now();
        d.Parse(text.c_str(), text.size());
        const double ms = Ms(Clock::now() - t0);
        if (d.HasParseError()) {
            printf("  rapidjson parse failed\n");
        }
        rapid.Swap(d);
        return ms;
    });
    nlohmann::json lohmann;
    parse.nlohmannMs = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        nlohmann::json j = nlohmann::json::parse(text);
        const double ms = Ms(Clock::now() - t0);
        lohmann.swap(j);
        return ms;
    });
    Print(name, mb, parse);

    // Serialising (compact), UTF-8 as the peers write it: ours into the thread's reused output, as the server's
    // answers are written.
    Row write{"serialise", 0, 0, 0};
    size_t oursLen = 0;
    write.oursMs = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        const std::string_view out = W_JSON_ToUtf8View(doc);
        const double ms = Ms(Clock::now() - t0);
        oursLen = out.size();
        return ms;
    });
    write.rapidMs = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        rapidjson::StringBuffer buf;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
        rapid.Accept(writer);
        const double ms = Ms(Clock::now() - t0);
        return buf.GetSize() > 0 ? ms : 1e300;
    });
    write.nlohmannMs = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        const std::string out = lohmann.dump();
        const double ms = Ms(Clock::now() - t0);
        return out.empty() ? 1e300 : ms;
    });
    Print(name, mb, write);
    if (oursLen == 0) {
        printf("  our serialisation failed: %ls\n", W_JSON_GetLastErrorText().c_str());
    }
    // The thread's output keeps its storage from call to call, so the rounds above write into memory in use
    // already, while each peer's buffer is new. A thread's first serialisation (a new thread, or a connection thread
    // after its per-thread objects were freed) grows its output from nothing, as the peers do every time.
    const double freshOutputMs = BestMs(rounds, [&] {
        double ms = 1e300;
        std::thread first([&] {
            const auto t0 = Clock::now();
            const std::string_view out = W_JSON_ToUtf8View(doc);
            ms = out.size() == oursLen ? Ms(Clock::now() - t0) : 1e300;
        });
        first.join();
        return ms;
    });
    printf("%-12s serialise, a thread's first (output grown from nothing): ours %.1f ms | ours/rapidjson %.2fx\n", name,
           freshOutputMs, freshOutputMs / write.rapidMs);
    // The UTF-16 interface hands back a new string, twice the bytes of the UTF-8 text, and a new block of that size
    // costs a page fault per page (under Wine every block above about 128 KB is new memory); the UTF-8 route that
    // callers took before (UTF-16, then converted) pays for both. Shown: those, the same peer writing UTF-16, and
    // what a new string of the UTF-16 result's size costs alone.
    size_t wideLen = 0;
    const double ours16Ms = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        const std::wstring out = W_JSON_ToString(doc);
        const double ms = Ms(Clock::now() - t0);
        wideLen = out.size();
        return ms;
    });
    const double convertedMs = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        const std::string out = W_JSON_WStringToUtf8(W_JSON_ToString(doc));
        const double ms = Ms(Clock::now() - t0);
        return out.size() == oursLen ? ms : 1e300;
    });
    const double rapid16Ms = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        rapidjson::GenericStringBuffer<rapidjson::UTF16<wchar_t>> buf;
        rapidjson::Writer<decltype(buf), rapidjson::UTF8<>, rapidjson::UTF16<wchar_t>> writer(buf);
        rapid.Accept(writer);
        const double ms = Ms(Clock::now() - t0);
        return buf.GetSize() > 0 ? ms : 1e300;
    });
    const std::wstring sample(wideLen, L'x');
    const double freshMs = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        const std::wstring copy = sample;
        return copy.size() == wideLen ? Ms(Clock::now() - t0) : 1e300;
    });
    printf(
        "%-12s serialise to UTF-16: ours %.1f ms | rapidjson %.1f ms | ours/rapidjson %.2fx; a new string of our "
        "result's size alone %.1f ms; UTF-16 then converted to UTF-8 %.1f ms (%.2fx the UTF-8 writer's time)\n",
        name, ours16Ms, rapid16Ms, ours16Ms / rapid16Ms, freshMs, convertedMs, convertedMs / write.oursMs);

    const auto f0 = Clock::now();
    W_JSON_FreeHandle(doc);
    const double freeMs = Ms(Clock::now() - f0);
    // The conversion into a string of its own pays for fresh memory (under Wine each large block comes from new
    // pages, one fault per page); into a reused buffer it shows the conversion alone.
    const double convMs = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        const std::wstring w = W_JSON_Utf8ToWString(text);
        return w.size() == wide.size() ? Ms(Clock::now() - t0) : 1e300;
    });
    std::wstring reused;
    const double reusedMs = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        W_JSON_Utf8ToWStringOut(text, reused);
        return reused.size() == wide.size() ? Ms(Clock::now() - t0) : 1e300;
    });
    const double platformMs = BestMs(rounds, [&] {
        const auto t0 = Clock::now();
        const std::wstring w = Widen(text);
        return w.empty() ? 1e300 : Ms(Clock::now() - t0);
    });
    printf("%-12s ours: free %.1f ms\n", name, freeMs);
    printf(
        "%-12s UTF-8 to UTF-16: ours %.1f ms %.0f MB/s, into a reused buffer %.1f ms %.0f MB/s | MultiByteToWideChar "
        "%.1f ms %.0f MB/s\n\n",
        name, convMs, mb / (convMs / 1000), reusedMs, mb / (reusedMs / 1000), platformMs, mb / (platformMs / 1000));
}

}  // namespace

#endif  // JSON_BENCH_PEERS

// Optional argument: "tools" or "array" measures that document alone (quicker rounds while profiling).
int main(int argc, char** argv) {
#if !JSON_BENCH_PEERS
    printf(
        "bench_json: rapidjson-dev and nlohmann-json3-dev are not installed, or bench/json/bench.cmake is not "
        "read by bench/CMakeLists.txt; nothing measured.\n");
    (void)argc;
    (void)argv;
    return 1;
#else
    const std::string only = argc > 1 ? argv[1] : "";
    W_JSON_Init();
    if (only.empty() || only == "tools") {
        Run("tools/list", ToolsList(1 << 20), 7);
    }
    if (only.empty() || only == "array") {
        Run("array", RecordArray(25u << 20), 3);
    }
    return 0;
#endif
}
