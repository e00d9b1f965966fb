#include "script/samples.h"

#include <vector>

#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "script/guide.h"

namespace {

constexpr const wchar_t* kConceptsPath = L"content.concepts";

std::string JoinLines(std::initializer_list<const char*> lines) {
    std::string out;
    bool first = true;
    for (const char* line : lines) {
        if (!first)
            out += "\r\n";
        out += line;
        first = false;
    }
    return out;
}

const std::string& MinimalHello() {
    static const std::string text = JoinLines({
        "'  ZOL SCRIPT SAMPLE 1: MINIMAL EXECUTION TEMPLATE",
        "'",
        "' Define a variable. Note the required $$XXX format.",
        "VAR.$$MSG=Hello, MCP Server!",
        "",
        "' End the script cleanly.",
        "MCP.ReturnResult|$$MSG",
    });
    return text;
}

const std::string& FileSystemSample() {
    static const std::string text = JoinLines({
        "'  ZOL SCRIPT - SAMPLE 1.1: The Basics (Write and Read a File)",
        "'  PURPOSE: Demonstrates writing to and reading from a file.",
        "'================================================================",
        "",
        "' --- 1. Define Variables ---",
        "' ?desktop\\ is a special-folder placeholder: the robot replaces it with your desktop folder.",
        "VAR.$$FIL=?desktop\\ZOLSample1.txt",
        "' $crlf$ is the system variable for a line break.",
        "VAR.$$DAT=Hello, this is the first line.$crlf$This is the second line.",
        "' NOTE: All comments in ZOL must start on a new line. Inline comments are not allowed.",
        "",
        "' --- 2. Write to the File ---",
        "' CTF. (Copy To File) writes the variable to the file and overwrites an existing file without warning.",
        "CTF.$$FIL|$$DAT",
        "",
        "' --- 3. Read from the File ---",
        "' CFF. (Copy From File) reads the file back into a variable, which verifies the write.",
        "CFF.$$FIL|$$RES",
        "",
        "' --- 4. Return the Result ---",
        "MCP.ReturnResult|$$RES",
    });
    return text;
}

const std::string& GuiSample() {
    static const std::string text = JoinLines({
        "' ZOL SCRIPT - SAMPLE 2.1: Simple Application Control (Notepad)",
        "' PURPOSE: Safely automates Notepad with a pre-check and robust control interaction.",
        "'================================================================",
        "",
        "' --- 1. SETUP: Define variables and the final result message ---",
        "' Window-title pattern: the title contains Notepad but not ++.",
        "VAR.$$WTL={Notepad&AND:{&NOT:++}}",
        "VAR.$$TXT=This text was typed by an ZOL automation script!",
        "' $$NPD will hold the process id of Notepad.",
        "VAR.$$NPD=0",
        "VAR.$$RES=Success. Notepad was launched, text was typed, and the process was closed.",
        "",
        "' --- 2. PRE-CONDITION CHECK: Ensure Notepad isn't already running ---",
        "' IEP. (If Exists Process) runs the block when the process is running.",
        "IEP.notepad.exe",
        "  VAR.$$RES=Aborted: Notepad is already running. Please close it and try again.",
        "  GTO.Finish",
        "EIF.",
        "",
        "' --- 3. EXECUTION: Launch Notepad and get its Process ID ---",
        "EXE.C:\\Windows\\SysWOW64\\notepad.exe",
        "' $pid$ holds the process id of the program started last.",
        "VAR.$$NPD=$pid$",
        "",
        "' --- 4. INTERACTION: Find the window and type the text ---",
        "' ITW. (If Top Window) waits up to 5 seconds for the window.",
        "ITW.tw|$$WTL|5",
        "  ' SCW. (Search Child Window) finds the edit control by its class.",
        "  SCW.c|RichEditD2DPT",
        "  ' MDC. (Mouse Down Click) gives the control the focus.",
        "  MDC.",
        "  ' SKP. (Send Keystrokes Plus) types the text.",
        "  SKP.$$TXT",
        "ELS.",
        "  VAR.$$RES=Error: Could not find the Notepad window.",
        "  CPR.$$NPD",
        "  GTO.Finish",
        "EIF.",
        "",
        "' --- 5. VISUAL CONFIRMATION: Pause briefly ---",
        "PAU.2",
        "",
        "' --- 6. CLEANUP: Close the Notepad process by its PID ---",
        "' CPR. (Close Process) by the stored id is more reliable than closing by title.",
        "CPR.$$NPD",
        "",
        "' --- 7. FINISH: Return the final result message ---",
        "' Every path of the script jumps to this label.",
        ":Finish",
        "MCP.ReturnResult|$$RES",
    });
    return text;
}

const std::string& ConditionalSample() {
    static const std::string text = JoinLines({
        "' ZOL SCRIPT - SAMPLE 1.3: Conditional Directory Handling",
        "' PURPOSE: Demonstrates checking if a path is a directory using the IDI. command block.",
        "'================================================================",
        "",
        "' --- 1. Define the Path to Check ---",
        "' The trailing backslash of the desktop placeholder is required.",
        "VAR.$$PTH=?desktop\\",
        "",
        "' --- 2. Check if the Path is a Directory ---",
        "' IDI. (If Is Directory) runs the block when the path is a directory.",
        "' The result code (0 = not found, 1 = file, 2 = directory) is also placed on the top of the stack.",
        "IDI.$$PTH",
        "  MCP.ReturnResult|Success! Path is a directory. Result code: $tos$",
        "ELS.",
        "  MCP.ReturnResult|Failure. Path is a file or does not exist. Result code: $tos$",
        "' EIF. is mandatory: it closes the block.",
        "EIF.",
    });
    return text;
}

const std::string& LoopingSample() {
    static const std::string text = JoinLines({
        "' ZOL SCRIPT - SAMPLE: Looping",
        "' PURPOSE: Demonstrates a simple FOR...NEX loop to repeat an action.",
        "'================================================================",
        "",
        "' --- 1. Start a Loop ---",
        "' FOR. counts $$CNT from 1 to 3.",
        "FOR.$$CNT|1|3",
        "  MBX.This is loop iteration number $$CNT",
        "  PAU.1",
        "' NEX. ends the loop body and advances the counter.",
        "NEX.",
        "",
        "' --- 2. Return a final message ---",
        "MCP.ReturnResult|Loop completed successfully.",
    });
    return text;
}

// Appends the concept document's object to the tutorial's concepts array.
void AppendConcept(int32_t doc, int32_t conceptDoc) {
    W_JSON_ArrayAppendRaw(doc, kConceptsPath, W_JSON_ToString(conceptDoc, 0, 0));
}

}  // namespace

std::string INT_GetSampleScript(const std::string& key) {
    if (key == "minimal_hello")
        return MinimalHello();
    if (key == "file_system_example" || key == "comprehensive_workflow")
        return FileSystemSample();
    if (key == "gui_automation_example")
        return GuiSample();
    if (key == "conditional_logic_example")
        return ConditionalSample();
    if (key == "looping_example")
        return LoopingSample();
    return std::string();
}

void INT_TutorialAddToolsConcept(int32_t doc, int32_t conceptsNode) {
    if (doc == 0 || conceptsNode == 0)
        return;
    const JsonDoc owned(W_JSON_ParseString(L"{}"));
    const int32_t c = owned.get();
    if (!owned)
        return;
    W_JSON_SetStringByPath(c, L"name", L"Executable Tools");
    W_JSON_SetStringByPath(c, L"description",
                           L"These are high-level tasks that you ask the server to perform. You call them by name. "
                           L"The primary tools are 'task_execute' and 'task_run'.");
    W_JSON_EnsureObjectByPath(c, L"example_call");
    W_JSON_SetStringByPath(c, L"example_call.tool_name", L"task_execute");
    W_JSON_EnsureArrayByPath(c, L"example_call.arguments.script_code");
    W_JSON_ArrayAppendString(c, L"example_call.arguments.script_code", L"...");
    AppendConcept(doc, c);
}

void INT_TutorialAddLanguageConcept(int32_t doc, int32_t conceptsNode) {
    if (doc == 0 || conceptsNode == 0)
        return;
    const JsonDoc owned(W_JSON_ParseString(L"{}"));
    const int32_t c = owned.get();
    if (!owned)
        return;
    W_JSON_SetStringByPath(c, L"name", L"ZOL Scripting Language Commands");
    W_JSON_SetStringByPath(c, L"description",
                           L"These are low-level commands (like VAR., STW.) that you write inside a script. You "
                           L"cannot call them directly; you must use an Executable Tool to run the script.");
    W_JSON_SetStringByPath(c, L"example_script_line", L"VAR.$$MYVAR=Hello World");
    AppendConcept(doc, c);
}

void INT_TutorialAddSample(int32_t doc,
                           const std::wstring& path,
                           const std::wstring& title,
                           const std::wstring& description,
                           const std::string& key) {
    const std::string script = INT_GetSampleScript(key);
    // An unknown key gives an empty script_code array rather than one empty line.
    const JsonDoc lines(script.empty() ? W_JSON_ParseString(L"[]")
                                       : W_JSON_ArrayFromDelimitedText(W_JSON_Utf8ToWString(script), L"\r\n"));
    if (!lines)
        return;
    W_JSON_EnsureObjectByPath(doc, path);
    W_JSON_SetStringByPath(doc, path + L".title", title);
    W_JSON_SetStringByPath(doc, path + L".description", description);
    W_JSON_SetRawJsonByPath(doc, path + L".script_code", W_JSON_ToString(lines.get(), 0, 0));
}

int32_t INT_AssistantTutorial() {
    const JsonDoc tutorial(W_JSON_ParseString(L"{}"));
    const int32_t doc = tutorial.get();
    bool ok =
        doc > 0 && W_JSON_EnsureObjectByPath(doc, L"content") == 0 &&
        W_JSON_SetStringByPath(doc, L"content.title", L"Welcome! Read This First to Understand the ZOL Server") == 0 &&
        W_JSON_SetStringByPath(doc, L"content.introduction",
                               L"It is critical to understand the two main concepts: Executable Tools and the "
                               L"ZOL Scripting Language.") == 0 &&
        W_JSON_EnsureArrayByPath(doc, kConceptsPath) == 0;
    const int32_t concepts = ok ? W_JSON_GetArrayByPath(doc, kConceptsPath) : 0;
    if (!ok || concepts <= 0) {
        return UTL_BuildClientResponseUtf8("FAILED", "Could not build the introductory document.");
    }
    INT_TutorialAddToolsConcept(doc, concepts);
    INT_TutorialAddLanguageConcept(doc, concepts);
    INT_TutorialAddSample(doc, L"content.sample_script_1", L"Minimal Script for task_execute",
                          L"This is the basic format for running a script. Note how each line is a separate string in "
                          L"the 'script_code' array.",
                          "minimal_hello");
    INT_TutorialAddSample(doc, L"content.sample_script_2", L"Comprehensive & Safe Workflow",
                          L"This script demonstrates a real automation task, including safety checks, GUI control, and "
                          L"returning a calculated result.",
                          "comprehensive_workflow");
    const JsonDoc optionsDoc(W_JSON_ParseString(L"{}"));
    const int32_t options = optionsDoc.get();
    if (optionsDoc) {
        W_JSON_SetStringByPath(options, L"view_sample_scripts",
                               L"See complete, working examples of ZOL scripts for common tasks. (Recommended Next "
                               L"Step)");
        W_JSON_SetStringByPath(options, L"golden_rules",
                               L"Read the most important syntax rules for writing valid ZOL scripts.");
    }
    const std::string text = W_JSON_WStringToUtf8(W_JSON_ToString(doc, 0, 0));
    return INT_AssistantBuildReply("CHOICE_REQUIRED", text, "Please choose an option to continue the tutorial.",
                                   options);
}
