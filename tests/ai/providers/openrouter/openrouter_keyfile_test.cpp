// The OpenRouter module's key file: written protected, read back in its protected and hand-written forms.
#include <gtest/gtest.h>

#include <string>

#include "ai/providers/openrouter_client.h"
#include "tests/ai/providers/openrouter/openrouter_fixture.h"

namespace {

using aiofix::Contains;

constexpr char kSecret[] = "sk-or-v1-keyfile-0042";

class AioKeyFile : public ::testing::Test {
  protected:
    // AIO_Initialize drops the key, log and last error that an earlier test left in the module.
    void SetUp() override {
        aiofix::InitJson();
        AIO_Initialize();
        dir_ = testenv::MakeScratchDir(L"aiokey");
    }
    void TearDown() override { testenv::RemoveTree(dir_); }
    // The module takes UTF-8 paths while the file helpers take wide ones, so paths are kept narrow
    // here and widened at the helper call.
    std::string Path(const wchar_t* name) { return plain::Utf8(dir_ + L"\\" + name); }
    std::string Read(const std::string& path) { return testenv::ReadBytes(plain::Wide(path)); }
    std::wstring dir_;
};

TEST_F(AioKeyFile, SavedKeyIsProtectedAndLoadsBack) {
    const std::string crypt = Path(L"or.crypt");
    // The blanks around the key are there to be trimmed: the load below must return kSecret
    // without them.
    ASSERT_NE(AIO_SaveKeyToFile(std::string("  ") + kSecret + " ", crypt, 1), 0) << plain::Utf8(AIO_GetLastError());
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"[AIO:AIO_SaveKeyToFile]: OK."));
    const std::string line = Read(crypt);
    EXPECT_EQ(line.rfind("[CRYPT]crypted-", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(line.find("\r\n"), line.size() - 2) << "one line";
    EXPECT_FALSE(Contains(line, kSecret)) << "the key never reaches the file in the clear";
    EXPECT_EQ(AIO_LoadKeyFromFile(crypt, 1), kSecret);
    EXPECT_EQ(AIO_GetLastErrorCode(), 0);

    const std::string text = Path(L"or.txt");
    ASSERT_NE(AIO_SaveKeyToFile(kSecret, text, 2), 0);
    // Form 2 starts directly with the protected text, so the [CRYPT] tag must be absent here.
    EXPECT_EQ(Read(text).rfind("crypted-", 0), 0u);
    EXPECT_EQ(AIO_LoadKeyFromFile(text, 2), kSecret);
}

TEST_F(AioKeyFile, HandWrittenFilesLoad) {
    const struct {
        const char* content;
        const char* key;         // empty: refused
        const wchar_t* message;  // for a refusal
    } cases[] = {
        {"[CRYPT]plain-key-123\r\n", "plain-key-123", nullptr},
        {"  plain-key-456  \nsecond line\n", "plain-key-456", nullptr},
        {"[CRYPT]abcd\r\n", "", L"Error (700): Key too short after loading"},
        {"crypted-@@@@not-base64\r\n", "", L"Error (700): Key too short after loading"},
    };
    // All four files are loaded with form 2, so the first row also shows that a [CRYPT] tag is
    // accepted there. The second row keeps only the first line, trimmed. The last row is longer
    // than five characters, yet it must not be taken as a plain key, because its prefix marks it
    // as protected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = Path(L"hand.txt");
        ASSERT_TRUE(testenv::WriteBytes(plain::Wide(path), c.content));
        EXPECT_EQ(AIO_LoadKeyFromFile(path, 2), c.key);
        if (c.message != nullptr) {
            EXPECT_TRUE(Contains(AIO_GetLastError(), c.message)) << plain::Utf8(AIO_GetLastError());
        } else {
            EXPECT_EQ(AIO_GetLastErrorCode(), 0);
        }
    }
}

TEST_F(AioKeyFile, RefusalsWriteNothing) {
    const std::string path = Path(L"short.crypt");
    // Four characters, one below the minimum of five.
    EXPECT_EQ(AIO_SaveKeyToFile("abcd", path, 1), 0);
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"[AIO:AIO_SaveKeyToFile] Error (700): Key too short (min 5 chars)"));
    // INVALID_FILE_ATTRIBUTES means that nothing exists at the path, so a refused save leaves not
    // even an empty file.
    EXPECT_EQ(GetFileAttributesW(plain::Wide(path).c_str()), INVALID_FILE_ATTRIBUTES);

    // The key store gives back only what looks like a key of this service; such a file could never be loaded.
    EXPECT_EQ(AIO_SaveKeyToFile("not-a-service-key", path, 1), 0);
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (709): Failed to protect the key; nothing was written."));
    EXPECT_EQ(GetFileAttributesW(plain::Wide(path).c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_EQ(AIO_SaveKeyToFile(kSecret, "  ", 1), 0);
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (700): File path is empty"));
    // The save does not create missing parent folders; the write fails and the report ends with
    // the system's number.
    EXPECT_EQ(AIO_SaveKeyToFile(kSecret, Path(L"no\\such\\folder\\k.txt"), 2), 0);
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (709): Failed to write file: 3"))
        << plain::Utf8(AIO_GetLastError());

    EXPECT_EQ(AIO_LoadKeyFromFile(Path(L"absent.txt"), 2), "");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (700): File not found: " + plain::Wide(Path(L"absent.txt"))));
    EXPECT_EQ(AIO_LoadKeyFromFile(" ", 2), "");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (700): File path is empty"));
}

TEST_F(AioKeyFile, FallbackTriesTheCryptFileFirst) {
    const std::string crypt = Path(L"k.crypt");
    const std::string text = Path(L"k.txt");
    ASSERT_NE(AIO_SaveKeyToFile("sk-or-text-file-key", text, 2), 0);
    // The crypt file does not exist yet. Its miss must not show in the outcome, which is code 0
    // and OK.
    EXPECT_EQ(AIO_LoadKeyWithFallback(crypt, text), "sk-or-text-file-key");
    EXPECT_EQ(AIO_GetLastErrorCode(), 0);
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"[AIO:AIO_LoadKeyWithFallback]: OK."));

    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(crypt), "[CRYPT]abc\r\n"));  // unreadable: too short
    EXPECT_EQ(AIO_LoadKeyWithFallback(crypt, text), "sk-or-text-file-key");
    // Both files now hold valid but different keys, so the returned text shows which one was used.
    ASSERT_NE(AIO_SaveKeyToFile("sk-or-crypt-file-key", crypt, 1), 0);
    EXPECT_EQ(AIO_LoadKeyWithFallback(crypt, text), "sk-or-crypt-file-key");

    EXPECT_EQ(AIO_LoadKeyWithFallback(Path(L"none1"), Path(L"none2")), "");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (700): No key file found (tried crypt and text)"));
}

}  // namespace
