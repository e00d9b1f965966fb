// Detection from the real registry of the test prefix and real files under a scratch Program Files folder.
#include "tools/office/office_fixture.h"

using officefix::OfficeTest;

namespace {

class OfficeDetectTest : public OfficeTest {};

TEST_F(OfficeDetectTest, ProgIdKeyWithoutClsidCountsAsInstalled) {
    Install(L"Word.Application");
    EXPECT_EQ(Office_IsWordAvailable(), 1);
    EXPECT_EQ(Office_IsExcelAvailable(), 0);
    const std::string log = officefix::TakeLog();
    EXPECT_NE(log.find("Office: Word detected"), std::string::npos) << log;
    EXPECT_NE(log.find("Office: Excel not detected"), std::string::npos) << log;
}

TEST_F(OfficeDetectTest, ExecutablesAreFoundInEachInstallationFolder) {
    struct Case {
        bool x86;
        const wchar_t* relative;
        int32_t (*check)();
    };
    const Case cases[] = {
        {false, L"Microsoft Office\\root\\Office16\\WINWORD.EXE", &Office_IsWordAvailable},
        {false, L"Microsoft Office\\Office16\\POWERPNT.EXE", &Office_IsPowerPointAvailable},
        {true, L"Microsoft Office\\root\\Office16\\OUTLOOK.EXE", &Office_IsOutlookAvailable},
        {true, L"Microsoft Office\\Office15\\EXCEL.EXE", &Office_IsExcelAvailable},
        {false, L"Microsoft Office\\Office15\\MSPUB.EXE", &Office_IsPublisherAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plain::Utf8(c.relative));
        ResetOffice();
        EXPECT_EQ(c.check(), 0);
        PlaceFile(c.x86 ? programFiles86_ : programFiles_, c.relative);
        EXPECT_EQ(c.check(), 0);  // cached for the run
        Office_ClearDetectionCache();
        EXPECT_EQ(c.check(), 1);
    }
    // A folder of that name is not the program.
    ResetOffice();
    CreateDirectoryW((programFiles_ + L"\\Microsoft Office\\Office16\\EXCEL.EXE").c_str(), nullptr);
    RemoveDirectoryW((programFiles86_ + L"\\Microsoft Office\\Office15\\EXCEL.EXE").c_str());
    DeleteFileW((programFiles86_ + L"\\Microsoft Office\\Office15\\EXCEL.EXE").c_str());
    EXPECT_EQ(Office_IsExcelAvailable(), 0);
}

TEST_F(OfficeDetectTest, UnsetProgramFilesFallsBackToTheStandardFolder) {
    SetEnvironmentVariableW(L"ProgramFiles", nullptr);
    SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr);
    // The prefix's own C:\Program Files holds no Office: still not detected, and nothing breaks.
    EXPECT_EQ(Office_IsWordAvailable(), 0);
}

TEST_F(OfficeDetectTest, FirstAnyCheckLogsAllFiveAndSecondLogsNothing) {
    EXPECT_EQ(Office_IsAnyAvailable(), 0);
    std::string log = officefix::TakeLog();
    EXPECT_EQ(officefix::CountOf(log, " not detected"), 5) << log;
    std::wstring status;
    EXPECT_EQ(Office_GetStatusJson(status), 1);
    EXPECT_EQ(status, L"{ \"outlook\": 0, \"word\": 0, \"excel\": 0, \"powerpoint\": 0, \"publisher\": 0 }");
    Install(L"Word.Application");  // too late: the answer is cached
    EXPECT_EQ(Office_IsWordAvailable(), 0);
    EXPECT_EQ(officefix::TakeLog().find("Office: Word"), std::string::npos);
    Office_ClearDetectionCache();
    log = officefix::TakeLog();
    EXPECT_NE(log.find("Office: Detection cache cleared"), std::string::npos) << log;
    EXPECT_EQ(Office_IsAnyAvailable(), 1);
}

}  // namespace
