// Learning lab tests: a scratch program folder with a non-ASCII name, empty learning records, and helpers to
// write and read the learning files by their UTF-8 paths.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/plain_text.h"
#include "support/test_env.h"
#include "trading/console/kt_fixture.h"
#include "trading/hub/learning/learning_files.h"

namespace learnfix {

inline void WriteFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(path), bytes)) << path;
}

inline std::string ReadFile(const std::string& path) {
    return testenv::ReadBytes(plain::Wide(path));
}

class LearningTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KT_Learning_SetSettings(KT_LearningSettings());
        KT_Learning_SetLastCycle(KT_LearningLastCycle());
    }
    void TearDown() override {
        // A held-back settings file belongs to this test's folder only: a clean load releases it.
        DeleteFileW(plain::Wide(KT_Learning_SettingsPath()).c_str());
        KT_Learning_LoadSettings();
    }
    // Program folder with letters outside the ANSI code page, as a user's profile folder may have.
    ktfix::ScratchProgramFolder folder_{L"learning-\u00fcber-\u65e5\u672c-\u0394"};
};

}  // namespace learnfix
