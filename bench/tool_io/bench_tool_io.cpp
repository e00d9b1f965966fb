// Throughput of the tool I/O layer on 50 MB files: decoding and encoding of UTF-8 and UTF-16LE text, and an
// atomic write-back with read-back verification, beside two peers measured in the same run: a plain
// ReadFile/WriteFile copy of the same bytes (the floor of any file path) and the system's own UTF-8 conversion
// (MultiByteToWideChar / WideCharToMultiByte). Figures are MB/s (1 MB = 1,000,000 bytes of file), best of a few runs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "json/json.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

namespace {

// Times each stage of reading and writing a text file and prints its speed beside a peer where one
// was measured. The entry point first times a plain copy, then runs the same sequence for UTF-8
// and UTF-16LE. Within a run each stage feeds the next: sample text becomes bytes and a file, the
// bytes are decoded, the decoded text is encoded again, and the text, settings and raw bytes
// loaded from the file go into the write-back. A mismatch or failed write-back is printed, but the
// run goes on and the exit code stays 0.
constexpr size_t kFileBytes = 50u * 1000u * 1000u;
constexpr int kRuns = 5;
// 4,194,304 bytes per call, so a 50,000,000 byte file takes 12 calls, the last one for 3,862,656
// bytes. The cap also keeps each count within a DWORD.
constexpr DWORD kIoChunk = 1u << 22;

// Runs the work kRuns times and keeps the shortest time, since other activity on the machine can
// only lengthen a run. The work must be repeatable, and what it captures by reference lives on
// from run to run.
double Seconds(const std::function<void()>& work) {
    LARGE_INTEGER f;
    LARGE_INTEGER a;
    LARGE_INTEGER b;
    QueryPerformanceFrequency(&f);
    // Larger than any real run, so the first measurement always replaces it.
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        QueryPerformanceCounter(&a);
        work();
        QueryPerformanceCounter(&b);
        best = std::min(best, static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart));
    }
    return best;
}

double MBps(size_t bytes, double seconds) {
    // 50,000,000 bytes in 0.025 seconds give 2000 MB/s.
    return static_cast<double>(bytes) / 1e6 / seconds;
}

// One line is 90 UTF-16 units, because the emoji takes a surrogate pair. That makes 180 bytes in
// UTF-16LE and 100 in UTF-8, so characters of one, two, three and four UTF-8 bytes are all
// exercised.
const wchar_t kLine[] =
    L"The quick brown fox \u00e9\u00e8 jumps over \u03bb\u03b1 the lazy dog \u4e2d\u6587 "
    L"\U0001F600 0123456789 ABCDEFGHIJ abcdefghij\r\n";

// A text of lines of ASCII with some Latin, Greek, CJK and emoji and CR LF breaks, that encodes to about
// kFileBytes in `encoding`.
std::wstring SampleText(const std::string& encoding) {
    std::string lineBytes;
    std::string code;
    std::wstring message;
    // Encodes a single line just to learn its size in the target encoding; the bytes themselves
    // are dropped.
    INT_IO_EncodeTextBytes(kLine, encoding, 0, "", lineBytes, code, message);
    // Rounds down: 100 bytes a line give 500,000 lines in UTF-8, and 180 bytes give 277,777 lines
    // in UTF-16LE, a little under the target size.
    const size_t lines = kFileBytes / lineBytes.size();
    const std::wstring line = kLine;
    std::wstring t;
    t.reserve(lines * line.size());
    for (size_t i = 0; i < lines; ++i) {
        t += line;
    }
    return t;
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const DWORD n = static_cast<DWORD>(std::min<size_t>(kIoChunk, bytes.size() - done));
        DWORD wrote = 0;
        // A short write counts as a failure and ends the loop, so success means that every byte
        // was accepted.
        ok = WriteFile(h, bytes.data() + done, n, &wrote, nullptr) && wrote == n;
        done += wrote;
    }
    // The flush stands before "&& ok" so that it runs even after a failed write. It also puts the
    // cost of reaching the disk into the timed copy.
    ok = FlushFileBuffers(h) && ok;
    CloseHandle(h);
    return ok;
}

bool ReadWhole(const std::wstring& path, std::string& bytes) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size;
    GetFileSizeEx(h, &size);
    // Sized up front so that the loop can read straight into the string. On later runs with the
    // same file the buffer already has its size.
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const DWORD n = static_cast<DWORD>(std::min<size_t>(kIoChunk, bytes.size() - done));
        DWORD got = 0;
        // The file must deliver all the bytes its size promised; a short read ends the loop and
        // returns false with the rest of the buffer unfilled.
        ok = ReadFile(h, &bytes[done], n, &got, nullptr) && got == n;
        done += got;
    }
    CloseHandle(h);
    return ok;
}

struct Row {
    const char* what;
    double mbps;
    double peer;  // 0 when there is none
    const char* peerName;
};

void Print(const Row& r) {
    // A peer of 0 means no comparison, which also keeps the ratio from dividing by zero. A ratio
    // above 1 means the measured stage beat its peer.
    if (r.peer > 0.0) {
        std::printf("  %-44s %9.1f MB/s   %-26s %9.1f MB/s   ratio %.2f\n", r.what, r.mbps, r.peerName, r.peer,
                    r.mbps / r.peer);
    } else {
        std::printf("  %-44s %9.1f MB/s\n", r.what, r.mbps);
    }
}

void BenchOneEncoding(const wchar_t* folder, const char* label, const std::string& encoding, double copyFloor) {
    const std::wstring text = SampleText(encoding);
    std::string bytes;
    std::string code;
    std::wstring message;
    // The 1 for utf16le goes with file_bom_utf16le=1 in the settings below: the encode check
    // compares both results byte for byte, so both must ask for the same form.
    INT_IO_EncodeTextBytes(text, encoding, encoding == "utf16le" ? 1 : 0, "", bytes, code, message);
    const std::wstring path =
        std::wstring(folder) + L"\\bench_" + std::wstring(label, label + std::strlen(label)) + L".txt";
    WriteWhole(path, bytes);
    std::printf("%s file: %.1f MB, %zu UTF-16 units\n", label, bytes.size() / 1e6, text.size());

    std::wstring decoded;
    std::string mode;
    int32_t bom = 0;
    std::string style;
    const double dec =
        Seconds([&] { INT_IO_DecodeTextBytes(bytes, "auto", decoded, mode, bom, style, code, message); });
    // Checked outside the timed work, so the comparison costs nothing in the figures. It sees the
    // result of the last run.
    if (decoded != text) {
        std::printf("  DECODE MISMATCH (%s)\n", code.c_str());
    }
    double osDec = 0.0;
    double osEnc = 0.0;
    // The system peers convert UTF-8 only. For UTF-16LE both times stay 0 and the rows are printed
    // without a ratio.
    if (encoding == "utf8") {
        std::wstring sys;
        osDec = Seconds([&] {
            // The first call asks for the length and the second converts, so the peer's time
            // covers both passes and the resize.
            const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0);
            sys.resize(static_cast<size_t>(n));
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), &sys[0],
                                n);
        });
        std::string sysOut;
        osEnc = Seconds([&] {
            const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                              nullptr, nullptr);
            sysOut.resize(static_cast<size_t>(n));
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &sysOut[0], n, nullptr,
                                nullptr);
        });
    }
    // Speeds in both directions are based on the encoded file size, so a stage and its peer share
    // the same numerator and their ratio is purely one of time.
    Print({"decode (auto: detect, validate, convert)", MBps(bytes.size(), dec),
           osDec > 0 ? MBps(bytes.size(), osDec) : 0, "system MultiByteToWideChar"});

    // The sample already has CR LF breaks, so asking for CRLF must give back the very bytes that
    // were decoded.
    const std::string pack = std::string("file_enc_mode=") + (encoding == "utf8" ? "utf8" : "utf16le") +
                             "|file_bom_utf16le=1|file_line_ending=CRLF";
    std::string encoded;
    const double enc = Seconds([&] { INT_IO_ApplyFileEncoding(decoded, pack, encoded, code, message); });
    if (encoded != bytes) {
        std::printf("  ENCODE MISMATCH (%s)\n", code.c_str());
    }
    Print({"encode (line endings + encoding)", MBps(bytes.size(), enc), osEnc > 0 ? MBps(bytes.size(), osEnc) : 0,
           "system WideCharToMultiByte"});

    std::wstring loaded;
    std::string srcPack;
    std::string raw;
    // Besides the figure, this leaves the loaded text, its settings and the raw bytes that the
    // write-back below takes as input.
    const double load =
        Seconds([&] { MCP_IO_ReadSourceTextW(3, path, L"", loaded, srcPack, raw, code, message, "", 0); });
    Print({"load file source (read + decode)", MBps(bytes.size(), load), 0, ""});

    // Each run writes a changed text so that the write really happens.
    int run = 0;
    bool ok = true;
    const double wb = Seconds([&] {
        std::wstring edited = loaded;
        // The sample starts with T, and five runs write X, Y, X, Y, X, so each text differs from
        // the one before. The copy of the text is part of the measured time.
        edited[0] = (run++ % 2) == 0 ? L'X' : L'Y';
        std::string outPack;
        std::wstring outcome;
        // The call stands before "&& ok", so every run does its write even after an earlier one
        // failed.
        ok = MCP_IO_WriteResult(3, path, 1, edited, srcPack, raw, 0, -1, outPack, outcome, code, message) && ok;
    });
    if (!ok) {
        std::printf("  WRITE-BACK FAILED: %s\n", code.c_str());
    }
    Print({"atomic write-back + read-back verification", MBps(bytes.size(), wb), copyFloor, "ReadFile/WriteFile copy"});
    DeleteFileW(path.c_str());
}

}  // namespace

int main() {
    W_JSON_Init();
    wchar_t tmp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, tmp);
    const std::wstring folder = std::wstring(tmp) + L"vh_bench_tool_io";
    // The result is ignored, so a folder left by an earlier run is simply used again.
    CreateDirectoryW(folder.c_str(), nullptr);

    // Floor: copy 50 MB with plain ReadFile/WriteFile (read whole, write whole, flush).
    const std::string blob(kFileBytes, 'x');
    const std::wstring src = folder + L"\\floor_src.bin";
    const std::wstring dst = folder + L"\\floor_dst.bin";
    WriteWhole(src, blob);
    std::string buffer;
    const double copy = Seconds([&] {
        ReadWhole(src, buffer);
        WriteWhole(dst, buffer);
    });
    // Counts the 50 MB once, although each run both reads and writes them.
    const double floor = MBps(kFileBytes, copy);
    std::printf("floor: ReadFile/WriteFile copy of 50 MB: %.1f MB/s\n\n", floor);
    DeleteFileW(src.c_str());
    DeleteFileW(dst.c_str());

    BenchOneEncoding(folder.c_str(), "utf8", "utf8", floor);
    BenchOneEncoding(folder.c_str(), "utf16le", "utf16le", floor);
    // Works only on an empty folder, so it comes after the files have been deleted.
    RemoveDirectoryW(folder.c_str());
    return 0;
}
