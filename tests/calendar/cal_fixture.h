// Shared set-up of the calendar tests: a fixed clock (Thursday 2026-03-05 09:30:15) and the program folder in a
// scratch folder, so the store file never lands beside the test program.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "calendar/cal_dates.h"
#include "calendar/cal_events.h"
#include "config/config_file.h"
#include "json/text.h"
#include "support/test_env.h"

namespace calfix {

inline SYSTEMTIME FixedNow() {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 5;
    t.wDayOfWeek = 4;
    t.wHour = 9;
    t.wMinute = 30;
    t.wSecond = 15;
    return t;
}

inline std::wstring& ScratchFolder() {
    static std::wstring folder;
    return folder;
}

inline std::wstring ScratchProgramFolder() {
    return ScratchFolder() + L"\\";
}

inline std::string ScratchPath(const std::string& name) {
    return W_JSON_WStringToAcp(ScratchFolder()) + "\\" + name;
}

class CalendarTest : public testing::Test {
  protected:
    void SetUp() override {
        ScratchFolder() = testenv::MakeScratchDir(L"calendar");
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
        CAL_SetClockSource(&FixedNow);
        CAL_InitStore();
    }
    void TearDown() override {
        CAL_SetClockSource(nullptr);
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(ScratchFolder());
    }
};

}  // namespace calfix
