// The zip tools and their archive back-end, through the trusted PowerShell path: the test puts its stand-in there
// (helpers/archive_powershell.cpp), which accepts only the back-end's command line and scripts and has Python's
// zipfile do the work.
#include <windows.h>

#include <cstring>
#include <vector>

#include "files_fixture.h"
#include "tools/files/archive.h"
#include "tools/files/archive_scripts.h"
#include "tools/files/zip_tools.h"

using filesfix::Answer;
using filesfix::J;

namespace {

// A minimal archive writer for hostile fixtures: stored entries, each with its name, bytes and external
// attributes, as the zip format lays them out.
struct ZipItem {
    std::string name;
    std::string data;
    uint32_t external = 0;
};

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string BuildZip(const std::vector<ZipItem>& items) {
    std::string body, directory;
    for (const ZipItem& item : items) {
        const uint32_t offset = static_cast<uint32_t>(body.size());
        const uint32_t crc = Crc32(item.data);
        Put32(body, 0x04034b50);
        Put16(body, 20);
        Put16(body, 0x800);
        Put16(body, 0);
        Put32(body, 0);
        Put32(body, crc);
        Put32(body, static_cast<uint32_t>(item.data.size()));
        Put32(body, static_cast<uint32_t>(item.data.size()));
        Put16(body, static_cast<uint16_t>(item.name.size()));
        Put16(body, 0);
        body += item.name + item.data;
        Put32(directory, 0x02014b50);
        Put16(directory, 0x031E);  // made by a Unix system, so the external attributes carry a file type
        Put16(directory, 20);
        Put16(directory, 0x800);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(item.data.size()));
        Put32(directory, static_cast<uint32_t>(item.data.size()));
        Put16(directory, static_cast<uint16_t>(item.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, item.external);
        Put32(directory, offset);
        directory += item.name;
    }
    std::string zip = body + directory;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<uint16_t>(items.size()));
    Put16(zip, static_cast<uint16_t>(items.size()));
    Put32(zip, static_cast<uint32_t>(directory.size()));
    Put32(zip, static_cast<uint32_t>(body.size()));
    Put16(zip, 0);
    return zip;
}

// Every file below `root` as "relative path=bytes" lines, sorted (the platform lists folders in any order).
void CollectTree(const std::wstring& root, const std::wstring& rel, std::vector<std::string>& out) {
    WIN32_FIND_DATAW item;
    HANDLE find = FindFirstFileW((root + rel + L"\\*").c_str(), &item);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = item.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring child = rel + L"\\" + name;
        if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.push_back(HTP_WideToUtf8(child) + "\\");
            CollectTree(root, child, out);
        } else {
            out.push_back(HTP_WideToUtf8(child) + "=" + testenv::ReadBytes(root + child));
        }
    } while (FindNextFileW(find, &item));
    FindClose(find);
}

std::vector<std::string> Tree(const std::wstring& root) {
    std::vector<std::string> out;
    CollectTree(root, L"", out);
    std::sort(out.begin(), out.end());
    return out;
}

// Installs the stand-in at the trusted path for the suite and puts the platform's program back afterwards.
class ZipTools : public filesfix::FilesTest {
  protected:
    static void SetUpTestSuite() {
        const std::wstring trusted = INT_Archive_TrustedPowerShellPath();
        CreateDirectoryW(INT_Archive_ParentDir(trusted).c_str(), nullptr);
        const std::wstring saved = trusted + L".platform";
        if (GetFileAttributesW(saved.c_str()) == INVALID_FILE_ATTRIBUTES)
            MoveFileExW(trusted.c_str(), saved.c_str(), 0);
        ASSERT_TRUE(CopyFileW(testenv::HelperExe(L"archive_powershell").c_str(), trusted.c_str(), FALSE));
    }
    static void TearDownTestSuite() {
        const std::wstring trusted = INT_Archive_TrustedPowerShellPath();
        const std::wstring saved = trusted + L".platform";
        if (GetFileAttributesW(saved.c_str()) != INVALID_FILE_ATTRIBUTES)
            MoveFileExW(saved.c_str(), trusted.c_str(), MOVEFILE_REPLACE_EXISTING);
        else
            DeleteFileW(trusted.c_str());
    }

    Answer Zip(const std::string& args) { return Answer(Call("FileTools::Zip", args)); }
    Answer Unzip(const std::string& args) { return Answer(Call("FileTools::Unzip", args)); }
    Answer List(const std::string& args) { return Answer(Call("FileTools::ListZipContents", args)); }
};

TEST_F(ZipTools, AFolderWithNonLatinNamesComesBackByteForByte) {
    CreateDirectoryW(P(L"src").c_str(), nullptr);
    CreateDirectoryW(P(L"src\\Ünterordner").c_str(), nullptr);
    CreateDirectoryW(P(L"src\\пусто").c_str(), nullptr);
    Put(L"src\\größe.txt",
        "Gr\xC3\xB6\xC3\x9F"
        "e\r\n");
    Put(L"src\\Ünterordner\\数据.bin", std::string("\x00\x01\xFF\r\n", 5) + std::string(70000, 'x'));
    Put(L"src\\plain.txt", "");

    Answer zipped = Zip("{\"source_path\":" + JP(L"src") + ",\"zip_path\":" + JP(L"out.zip") +
                        ",\"compression_level\":\" fastest \"}");
    ASSERT_EQ(zipped.status, "COMPLETED") << zipped.text;
    EXPECT_EQ(zipped.Get("status"), "ok");
    EXPECT_EQ(zipped.Get("compression_level"), "FASTEST");
    EXPECT_EQ(zipped.Get("timeout_ms"), "25000");

    Answer listed = List("{\"zip_path\":" + JP(L"out.zip") + ",\"include_dirs\":false}");
    ASSERT_EQ(listed.status, "COMPLETED") << listed.text;
    EXPECT_EQ(listed.Get("total"), "3");
    EXPECT_NE(listed.text.find("\xC3\x9Cnterordner/\xE6\x95\xB0\xE6\x8D\xAE.bin"), std::string::npos) << listed.text;

    Answer unzipped = Unzip("{\"zip_path\":" + JP(L"out.zip") + ",\"dest_folder\":" + JP(L"new\\deep\\copy") + "}");
    ASSERT_EQ(unzipped.status, "COMPLETED") << unzipped.text;
    EXPECT_EQ(unzipped.Get("overwrite"), "0");
    EXPECT_EQ(Tree(P(L"new\\deep\\copy")), Tree(P(L"src")));
}

// Entries that would land outside the destination or name devices and links are refused before anything is
// written, and the destination keeps exactly what it held.
TEST_F(ZipTools, HostileArchivesAreRefusedWithNothingWritten) {
    struct Case {
        std::vector<ZipItem> items;
        const char* code;
    };
    const Case cases[] = {
        {{{"ok.txt", "fine"}, {"..\\escape.txt", "x"}}, "UNSAFE_ENTRY_PATH"},
        {{{"../escape.txt", "x"}}, "UNSAFE_ENTRY_PATH"},
        {{{"/rooted.txt", "x"}}, "UNSAFE_ENTRY_PATH"},
        {{{"C:escape.txt", "x"}}, "UNSAFE_ENTRY_PATH"},
        {{{"a/./b.txt", "x"}}, "UNSAFE_ENTRY_PATH"},
        {{{"trailing./b.txt", "x"}}, "UNSAFE_ENTRY_PATH"},
        {{{"sub/NUL.txt", "x"}}, "RESERVED_ENTRY_NAME"},
        {{{"link", "/etc/passwd", 0xA1FF0000u}}, "NONREGULAR_ENTRY"},
        {{{"a/b", "x"}, {"a", "y"}}, "DUPLICATE_ENTRY"},
        {{{"a", "y"}, {"a/b", "x"}}, "ENTRY_PREFIX_COLLISION"},
    };
    CreateDirectoryW(P(L"dest").c_str(), nullptr);
    Put(L"dest\\kept.txt", "before");
    const std::vector<std::string> before = Tree(P(L"dest"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + std::string(" ") + c.items.back().name);
        Put(L"hostile.zip", BuildZip(c.items));
        Answer answer = Unzip("{\"zip_path\":" + JP(L"hostile.zip") + ",\"dest_folder\":" + JP(L"dest") + "}");
        EXPECT_EQ(answer.status, "FAILED");
        EXPECT_NE(answer.text.find("Safe extraction failed. ExitCode=1: "), std::string::npos) << answer.text;
        EXPECT_NE(answer.text.find(c.code), std::string::npos) << answer.text;
        EXPECT_EQ(Tree(P(L"dest")), before);
        EXPECT_FALSE(Exists(L"escape.txt"));
        EXPECT_EQ(Tree(dir_).size(), before.size() + 2) << "a stage or backup folder was left beside the destination";
    }
}

TEST_F(ZipTools, ExistingFilesAreReplacedOnlyWhenTheCallSaysSo) {
    Put(L"a.zip", BuildZip({{"same.txt", "from archive"}, {"new.txt", "new"}}));
    CreateDirectoryW(P(L"dest").c_str(), nullptr);
    Put(L"dest\\same.txt", "mine");
    Put(L"dest\\other.txt", "other");

    // Without "overwrite", and with it false, a collision is refused and nothing is written.
    for (const std::string flag : {"", ",\"overwrite\":\"no\""}) {
        SCOPED_TRACE(flag);
        Answer refused = Unzip("{\"zip_path\":" + JP(L"a.zip") + ",\"dest_folder\":" + JP(L"dest") + flag + "}");
        EXPECT_EQ(refused.status, "FAILED");
        EXPECT_NE(refused.text.find("DEST_COLLISION"), std::string::npos) << refused.text;
        EXPECT_EQ(Bytes(L"dest\\same.txt"), "mine");
        EXPECT_FALSE(Exists(L"dest\\new.txt"));
    }

    Answer merged =
        Unzip("{\"zip_path\":" + JP(L"a.zip") + ",\"destination_path\":" + JP(L"dest") + ",\"overwrite\":true}");
    ASSERT_EQ(merged.status, "COMPLETED") << merged.text;
    EXPECT_EQ(merged.Get("overwrite"), "1");
    EXPECT_EQ(Bytes(L"dest\\same.txt"), "from archive");
    EXPECT_EQ(Bytes(L"dest\\other.txt"), "other");
    EXPECT_EQ(Bytes(L"dest\\new.txt"), "new");

    Put(L"src.txt", "one");
    ASSERT_EQ(Zip("{\"source_path\":" + JP(L"src.txt") + ",\"zip_path\":" + JP(L"one.zip") + "}").status, "COMPLETED");
    const std::string first = Bytes(L"one.zip");
    Put(L"src.txt", "two, longer");
    Answer again = Zip("{\"source_path\":" + JP(L"src.txt") + ",\"zip_path\":" + JP(L"one.zip") + "}");
    EXPECT_EQ(again.status, "FAILED");
    EXPECT_EQ(again.text, "Destination archive already exists and overwrite is false.");
    EXPECT_EQ(Bytes(L"one.zip"), first);
    Answer replaced =
        Zip("{\"source_path\":" + JP(L"src.txt") + ",\"zip_path\":" + JP(L"one.zip") + ",\"overwrite_zip\":true}");
    ASSERT_EQ(replaced.status, "COMPLETED") << replaced.text;
    EXPECT_NE(Bytes(L"one.zip"), first);
}

TEST_F(ZipTools, ArgumentsAreCheckedBeforeAnyArchiveWork) {
    Put(L"f.txt", "x");
    struct Case {
        const char* tool;
        std::string args;
        const char* status;
        std::string text;
    };
    const std::string src = "\"source_path\":" + JP(L"f.txt");
    const Case cases[] = {
        {"FileTools::Zip", "{\"zip_path\":" + JP(L"z.zip") + "}", "FAILED", "Missing required parameter: source_path"},
        {"FileTools::Zip", "{" + src + "}", "FAILED", "Missing required parameter: zip_path (or destination_zip)"},
        {"FileTools::Zip", "{" + src + ",\"zip_path\":5}", "FAILED", "zip_path must be a non-empty string."},
        {"FileTools::Zip", "{" + src + ",\"zip_path\":\"\"}", "FAILED", "source_path/zip_path must not be empty."},
        {"FileTools::Zip", "{" + src + ",\"zip_path\":" + JP(L"z.zip") + ",\"destination_zip\":" + JP(L"y.zip") + "}",
         "FAILED", "zip_path and destination_zip must resolve to the same path."},
        {"FileTools::Zip", "{" + src + ",\"zip_path\":" + JP(L"z.zip") + ",\"overwrite\":true,\"overwrite_zip\":false}",
         "FAILED", "overwrite_zip and overwrite must agree when both are supplied."},
        {"FileTools::Zip", "{" + src + ",\"zip_path\":" + JP(L"z.zip") + ",\"stable_ms\":0}", "FAILED",
         "stable_ms must be a positive integer."},
        {"FileTools::Zip", "{" + src + ",\"zip_path\":" + JP(L"z.zip") + ",\"timeout_ms\":-1}", "FAILED",
         "timeout_ms must be a non-negative integer."},
        {"FileTools::Zip", "{" + src + ",\"zip_path\":" + JP(L"z.zip") + ",\"compression_level\":\"best\"}", "ERROR",
         filesfix::ToolErr("FileTools::Zip", "INVALID_COMPRESSION",
                           "compression_level must be Optimal|Fastest|NoCompression")},
        {"FileTools::Zip",
         "{" + src + ",\"zip_path\":" + JP(L"z.zip") + ",\"output_name\":\"a\",\"output_memory_key\":\"b\"}", "FAILED",
         "Output routing aliases must be non-empty strings and must agree."},
        {"FileTools::Zip", "{" + src + ",\"zip_path\":" + JP(L"z.zip") + ",\"output_file_path\":" + JP(L"Z.ZIP") + "}",
         "FAILED", "output_file_path must not alias source_path or zip_path."},
        {"FileTools::Zip", "{\"source_path\":" + JP(L"missing") + ",\"zip_path\":" + JP(L"z.zip") + "}", "ERROR",
         filesfix::ToolErr("FileTools::Zip", "SOURCE_NOT_FOUND",
                           "Source path not found: " + HTP_WideToUtf8(P(L"missing")))},
        {"FileTools::Unzip", "{\"zip_path\":" + JP(L"f.txt") + "}", "FAILED",
         "Missing required parameter: dest_folder (or destination_path)"},
        {"FileTools::Unzip", "{\"zip_path\":" + JP(L"w") + ",\"dest_folder\":" + JP(L"d") + "}", "FAILED",
         "Zip file not found: " + HTP_WideToUtf8(P(L"w"))},
        {"FileTools::Unzip",
         "{\"zip_path\":" + JP(L"f.txt") + ",\"dest_folder\":" + JP(L"d") +
             ",\"output_file_path\":" + JP(L"d\\inside.json") + "}",
         "FAILED", "output_file_path must not alias zip_path or the extraction destination."},
        {"FileTools::ListZipContents", "{}", "ERROR", "Missing required parameter: zip_path"},
        {"FileTools::ListZipContents", "{\"zip_path\":" + JP(L"") + "}", "FAILED",
         "zip_path is a directory, not a zip file."},
    };
    CreateDirectoryW(P(L"w").c_str(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        Answer answer(Call(c.tool, c.args));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.text, c.text);
    }
    EXPECT_FALSE(Exists(L"z.zip"));
}

TEST_F(ZipTools, ListingFiltersLimitsAndRoutesToMemory) {
    Put(L"l.zip", BuildZip({{"docs/", ""}, {"docs/a.txt", "a"}, {"docs/b.md", "b"}, {"c.TXT", "c"}}));
    struct Case {
        std::string args;
        const char* total;
        const char* truncated;
    };
    const Case cases[] = {
        {"", "4", "0"},
        {",\"include_glob\":\"*.txt;*.md\"", "3", "0"},
        {",\"include_glob\":\"*\",\"exclude_glob\":\" ; , \"", "4", "0"},
        {",\"exclude_glob\":\"docs/*\"", "1", "0"},  // "docs/" itself matches too
        {",\"include_files\":false,\"include_dirs\":false", "0", "0"},
        {",\"max_entries\":4", "4", "1"},
        {",\"max_entries\":-5", "1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Answer answer = List("{\"zip_path\":" + JP(L"l.zip") + c.args + "}");
        ASSERT_EQ(answer.status, "COMPLETED") << answer.text;
        EXPECT_EQ(answer.Get("total"), c.total);
        EXPECT_EQ(answer.Get("truncated"), c.truncated);
        EXPECT_FALSE(answer.HasIo());
    }
    Answer routed = List("{\"zip_path\":" + JP(L"l.zip") + ",\"output_kind\":\"memory\",\"output_name\":\"zl\"}");
    ASSERT_EQ(routed.status, "COMPLETED") << routed.text;
    EXPECT_TRUE(routed.HasIo());
    EXPECT_NE(Memory("zl").find("\"docs/b.md\""), std::string::npos);
}

// What the back-end hands to PowerShell: every caller value as a Base64 literal, the script encoded on a command
// line that is refused before any process starts when it would be too long; a time-out ends the child and
// leaves the destination alone.
TEST_F(ZipTools, ScriptsCarryCallerTextOnlyAsBase64AndRunsAreBounded) {
    const std::wstring hostile = L"C:\\x'; Remove-Item C:\\ -Recurse; '\\$(calc)\\ä";
    const std::wstring script = INT_Archive_ExtractScript(hostile, hostile + L"d", hostile + L"s", false);
    EXPECT_EQ(script.find(L"Remove-Item C:\\ -Recurse"), std::wstring::npos);
    EXPECT_EQ(script.find(L"calc"), std::wstring::npos);
    EXPECT_NE(script.find(INT_Archive_PsTextLiteral(hostile)), std::wstring::npos);
    EXPECT_NE(script.find(L"$overwrite = $false\n"), std::wstring::npos);
    EXPECT_EQ(INT_Archive_PsTextLiteral(L"ab"),
              L"[Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('YQBiAA=='))");

    uint32_t exitCode = 0;
    std::string output, error;
    EXPECT_FALSE(INT_Archive_RunPowerShell(std::wstring(16000, L'#'), 5000, exitCode, output, error));
    EXPECT_EQ(exitCode, kArchiveExitCommandTooLong);
    EXPECT_EQ(error, "Encoded command is too long.");

    Put(L"t.zip", BuildZip({{"x.txt", "x"}}));
    std::wstring message;
    EXPECT_FALSE(INT_Archive_Unzip(P(L"t.zip"), P(L"late\\dest"), true, 1, 0, message));
    EXPECT_EQ(message, L"Safe extraction failed. ExitCode=1460: Archive process timed out.");
    EXPECT_FALSE(Exists(L"late"));
}

TEST_F(ZipTools, ParentFoldersAndTreeDeletion) {
    struct Case {
        const wchar_t* path;
        const wchar_t* parent;
    };
    const Case cases[] = {
        {L"C:\\a\\b\\", L"C:\\a"}, {L"C:\\a", L"C:\\"}, {L"C:\\", L"C:\\"}, {L"a/b", L"a"}, {L"x", L""}};
    for (const Case& c : cases)
        EXPECT_EQ(INT_Archive_ParentDir(c.path), c.parent) << HTP_WideToUtf8(c.path);

    Put(L"file.txt", "x");
    EXPECT_FALSE(INT_Archive_DeleteTree(P(L"file.txt")));
    CreateDirectoryW(P(L"t").c_str(), nullptr);
    CreateDirectoryW(P(L"t\\u").c_str(), nullptr);
    Put(L"t\\u\\v.txt", "v");
    SetFileAttributesW(P(L"t\\u\\v.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(INT_Archive_DeleteTree(P(L"t")));
    EXPECT_FALSE(Exists(L"t"));
    EXPECT_TRUE(INT_Archive_DeleteTree(P(L"never")));
}

}  // namespace
