// The editor's built-in tool catalogue: every tool the server can offer, with its default state digit and a one-line
// description, in 21 family groups of fixed order. Constant data; the text form is built once on first use and never
// changes, so any thread may read it.
#include "editor/editor_catalog.h"

#include <cstddef>

#include "core/plain_text.h"

namespace {

struct CatalogEntry {
    const char* name;  // family "::" tool; one entry carries a bare name
    char digit;        // default state: bits 0-1 the base state, bit 2 the Essential mark
    const char* description;
};

// The groups joined in their fixed order (not alphabetical: Picturetools follows TextTools, TradingIQ follows
// IQTools); within a group the entries keep their order.
constexpr CatalogEntry kCatalog[] = {
    // ClipboardTools
    {"ClipboardTools::Read", '5', "Read text from the Windows clipboard. (ESSENTIAL)"},
    {"ClipboardTools::Write", '5', "Write text to the Windows clipboard. (ESSENTIAL)"},
    {"ClipboardTools::Clear", '5', "Clear clipboard content. (ESSENTIAL)"},
    {"ClipboardTools::GetFormats", '1', "List the data formats currently on the clipboard."},
    // CloudTools
    {"CloudTools::GenerateImage", '0', "Generate images via OpenAI cloud image API."},
    {"CloudTools::PictureEdit", '0', "Edit an image via the OpenAI cloud image API."},
    {"CloudTools::OpenAITextToSpeech", '0', "Turn text into speech via the OpenAI cloud speech API."},
    {"CloudTools::BinanceRequest", '0', "Send a signed request to the Binance REST API."},
    {"CloudTools::KrakenRequest", '0', "Send a signed request to the Kraken REST API."},
    // DADover
    {"DADover::ListWindows", '1', "List the top-level windows with titles, classes and handles."},
    {"DADover::LocateAppWindow", '1', "Find an application window by title, class or process."},
    {"DADover::LocateChildWindow", '1', "Find a child window or control inside a window."},
    {"DADover::LocateGUIElement", '1', "Locate a GUI element on screen with a vision model."},
    {"DADover::LMStudioText", '1', "Ask a local LM Studio model about a screenshot."},
    {"DADover::PatternSearch", '1', "Search the screen for a stored image pattern."},
    {"DADover::FindText", '1', "Find text shown in a window."},
    {"DADover::GetWindowState", '1', "Read a window's position, size and show state."},
    {"DADover::MouseClick", '1', "Move the mouse and click at a position."},
    {"DADover::Screenshot", '1', "Take a screenshot of the screen, a window or an area."},
    {"DADover::AnalyzeScreenshot", '0', "Legacy screenshot analysis alias (disabled by default)."},
    {"DADover::SetPosAndSize", '1', "Move and resize a window."},
    {"DADover::SetWindowState", '1', "Minimise, maximise, restore or focus a window."},
    {"DADover::SimKeyPress", '1', "Send simulated key presses to the foreground window."},
    // DataTools
    {"DataTools::CsvToJson", '1', "Convert CSV text into a JSON array."},
    {"DataTools::Echo", '0', "Legacy alias for DataTools::GetInfo (disabled by default)."},
    {"DataTools::Chunk", '0', "Legacy alias for DataTools::Split (disabled by default)."},
    {"DataTools::FindText", '1', "Find text or patterns in a text block."},
    {"DataTools::GetInfo", '1', "Report length, line and word counts of a text."},
    {"DataTools::GetLines", '1', "Return a range of lines from a text."},
    {"DataTools::Join", '0', "Legacy alias for DataTools::Split/Join workflows (disabled by default)."},
    {"DataTools::JsonSelect", '1', "Select values from JSON by path."},
    {"DataTools::JsonToCsv", '1', "Convert a JSON array into CSV text."},
    {"DataTools::LoopStart", '1', "Start a loop over the items of a list."},
    {"DataTools::LoopStep", '1', "Advance a running list loop by one item."},
    {"DataTools::NormalizeWhitespace", '0', "Legacy normalization alias (disabled by default)."},
    {"DataTools::NormalizeNewlines", '0', "Legacy newline-normalization alias (disabled by default)."},
    {"DataTools::ParseKeyValue", '1', "Parse key=value text into structured output."},
    {"DataTools::RegexReplace", '1', "Replace regular-expression matches in a text."},
    {"DataTools::RegexSearch", '1', "Search a text with a regular expression."},
    {"DataTools::Replace", '1', "Replace plain text occurrences in a text."},
    {"DataTools::SortList", '1', "Sort the lines of a list."},
    {"DataTools::Split", '1', "Split a text into parts by a separator."},
    {"DataTools::TableToJson", '1', "Convert a text table into JSON records."},
    // FileTools
    {"FileTools::AppendToFile", '2', "Append text to a file (confirm if needed)."},
    {"FileTools::Copy", '2', "Copy a file or directory (confirm if needed)."},
    {"FileTools::CreateDirectory", '2', "Create a directory (confirm if needed)."},
    {"FileTools::Delete", '2', "Delete a file or directory (confirm if needed)."},
    {"FileTools::FileExists", '1', "Check whether a file or directory exists."},
    {"FileTools::FindText", '1', "Find text in a file."},
    {"FileTools::GetDirectoryListing", '1', "List a directory tree with sizes and dates."},
    {"FileTools::GetInfo", '1', "Read a file's size, dates and attributes."},
    {"FileTools::GetLines", '1', "Read a range of lines from a file."},
    {"FileTools::List", '1', "List the entries of a directory."},
    {"FileTools::Move", '2', "Move or rename a file or directory (confirm if needed)."},
    {"FileTools::ReadFile", '1', "Read the content of a text file."},
    {"FileTools::SearchInFiles", '1', "Search text in the files of a directory."},
    {"FileTools::Unzip", '2', "Extract a zip archive (confirm if needed)."},
    {"FileTools::WriteFile", '2', "Write text to a file (confirm if needed)."},
    {"FileTools::Zip", '2', "Pack files into a zip archive (confirm if needed)."},
    {"FileTools::Compare", '1', "Compare two files line by line."},
    {"FileTools::ListZipContents", '1', "List the entries of a zip archive."},
    // FTPTools
    {"FTPTools::ListProfiles", '5',
     "List configured SFTP profiles, slot numbers, names, and default-selection state. (ESSENTIAL)"},
    {"FTPTools::GetSelectedProfile", '1', "Show the SFTP profile currently selected."},
    {"FTPTools::SelectProfile", '1', "Select the SFTP profile for the following calls."},
    {"FTPTools::List", '1', "List a remote directory over SFTP."},
    {"FTPTools::UploadFile", '2', "Upload a file over SFTP (confirm if needed)."},
    {"FTPTools::DownloadFile", '1', "Download a file over SFTP."},
    {"FTPTools::CreateDirectory", '2', "Create a remote directory over SFTP (confirm if needed)."},
    {"FTPTools::RemoveDirectory", '2', "Remove an empty remote directory (confirm if needed)."},
    {"FTPTools::DeleteFile", '2', "Delete a remote file (confirm if needed)."},
    {"FTPTools::Move", '2', "Move or rename a remote file (confirm if needed)."},
    {"FTPTools::DeleteDirectoryRecursive", '2', "Delete a remote directory with its content (confirm if needed)."},
    {"FTPTools::Sync", '2', "Synchronise a local and a remote directory (confirm if needed)."},
    {"FTPTools::EditFile", '2', "Edit a remote text file in place (confirm if needed)."},
    // GMail
    {"GMail::GetLabels", '1', "List the labels of the Gmail mailbox."},
    {"GMail::GetMessage", '1', "Read one Gmail message."},
    {"GMail::ListMessages", '1', "List Gmail messages of a label."},
    {"GMail::ModifyLabels", '2', "Add or remove labels of a Gmail message (confirm if needed)."},
    {"GMail::Search", '1', "Search Gmail messages with a query."},
    {"GMail::SendMessage", '2', "Send Gmail message (confirmation required)."},
    {"GMail::TrashMessage", '2', "Move a Gmail message to the trash (confirm if needed)."},
    // IQTools
    {"IQTools::BetterPrompt", '5', "Rewrite and optimize prompts before LLM execution. (ESSENTIAL)"},
    {"IQTools::ChainOfThought", '1', "Reason step by step before answering."},
    {"IQTools::CrossResolve", '1', "Resolve an answer across several models."},
    {"IQTools::Debate", '1', "Let models debate a question and judge the result."},
    {"IQTools::Ensemble", '1', "Combine the answers of several models."},
    {"IQTools::ExpertPanel", '1', "Ask a panel of expert personas and merge their views."},
    {"IQTools::GetModel", '1', "Show the model the IQ tools use."},
    {"IQTools::GetResult", '1', "Fetch the result of an asynchronous IQ task."},
    {"IQTools::Hybrid", '1', "Combine several reasoning strategies in one run."},
    {"IQTools::Iterate", '1', "Improve an answer over several rounds."},
    {"IQTools::MetaReason", '1', "Choose the reasoning strategy for a question."},
    {"IQTools::MultiVote", '1', "Let several model runs vote on an answer."},
    {"IQTools::RedTeam", '1', "Attack an answer to find its weaknesses."},
    {"IQTools::SelectModel", '1', "Select the model the IQ tools use."},
    {"IQTools::SelfCritique", '1', "Draft, critique and revise an answer."},
    {"IQTools::Socratic", '1', "Work towards an answer through guided questions."},
    {"IQTools::TreeOfThought", '1', "Explore branching lines of reasoning."},
    {"IQTools::Validate", '1', "Check an answer against the question and facts."},
    // TradingIQ
    {"TradingIQ::DecisionMenu", '0', "Interactive trading decision menu workflow (disabled by default)."},
    {"TradingIQ::Consensus", '0', "Single-expert trading decision engine (disabled by default)."},
    {"TradingIQ::Learning", '0', "Paper-trading learning and graduation engine (disabled by default)."},
    {"TradingIQ::MultiVote", '0', "5-expert trading consensus analysis (disabled by default)."},
    {"TradingIQ::Scanner", '0', "Market scanner that ranks trading opportunities (disabled by default)."},
    // M365
    {"M365::DeleteMessage", '2', "Delete a Microsoft 365 mail message (confirm if needed)."},
    {"M365::GetFolders", '1', "List the mail folders of the Microsoft 365 mailbox."},
    {"M365::GetMessage", '1', "Read one Microsoft 365 mail message."},
    {"M365::ListMessages", '1', "List Microsoft 365 mail messages of a folder."},
    {"M365::SendMessage", '2', "Send a Microsoft 365 mail message (confirm if needed)."},
    {"M365::SetReadState", '1', "Mark a Microsoft 365 mail message as read or unread."},
    // MathTools
    {"MathTools::Integrate", '1', "Integrate a function numerically over an interval."},
    {"MathTools::LoopCalc", '1', "Evaluate a formula over a range of values."},
    {"MathTools::LoopStart", '1', "Start a numeric loop."},
    {"MathTools::LoopStep", '1', "Advance a numeric loop by one step."},
    {"MathTools::MonteCarlo", '1', "Estimate a value by random sampling."},
    {"MathTools::Optimizer", '1', "Find the minimum or maximum of a function."},
    {"MathTools::ResolveFormula", '1', "Evaluate a mathematical formula."},
    {"MathTools::BinaryCalc", '1', "Calculate with binary, octal and hexadecimal numbers."},
    {"MathTools::BigIntCalc", '1', "Calculate with arbitrarily large integers."},
    {"MathTools::RootFinder", '1', "Find the roots of an equation."},
    {"MathTools::SmartSequence", '1', "Recognise and continue a number sequence."},
    // MemoryTools
    {"MemoryTools::StoreFromFile", '1', "Store a file's content under a memory key."},
    {"MemoryTools::Delete", '1', "Delete a memory key."},
    {"MemoryTools::Format", '2', "Clear the whole memory store (confirm if needed)."},
    {"MemoryTools::FromClipboard", '1', "Store the clipboard text under a memory key."},
    {"MemoryTools::FromFile", '1', "Load a memory key from a file."},
    {"MemoryTools::GetLines", '1', "Read a range of lines of a memory value."},
    {"MemoryTools::JSON_Escape", '1', "Escape a memory value for use in JSON."},
    {"MemoryTools::JSON_Unescape", '1', "Unescape a JSON-escaped memory value."},
    {"MemoryTools::ListKeys", '1', "List the keys of the memory store."},
    {"MemoryTools::Recall", '1', "Read the value of a memory key."},
    {"MemoryTools::Store", '1', "Store a value under a memory key."},
    {"MemoryTools::ToClipboard", '1', "Copy a memory value to the clipboard."},
    {"MemoryTools::ToFile", '2', "Write a memory value to a file (confirm if needed)."},
    // SMTPTools
    {"SMTPTools::GetStatus", '1', "Show the SMTP and IMAP settings and their state."},
    {"SMTPTools::Send", '2', "Send a mail over SMTP (confirm if needed)."},
    {"SMTPTools::ListMessages", '1', "List mail messages over IMAP."},
    {"SMTPTools::GetMessage", '1', "Read one mail message over IMAP."},
    {"SMTPTools::DeleteMessage", '2', "Delete a mail message over IMAP (confirm if needed)."},
    // SystemTools
    {"SystemTools::CreateRegistryKey", '2', "Create a registry key (confirm if needed)."},
    {"SystemTools::DeleteRegistryKey", '2', "Delete a registry key (confirm if needed)."},
    {"SystemTools::DeleteRegistryValue", '2', "Delete a registry value (confirm if needed)."},
    {"SystemTools::ExecuteCommand", '5', "Execute a command line (confirm if needed). (ESSENTIAL)"},
    {"SystemTools::ConfirmOperation", '2', "Confirm sensitive operation before execution (Ask user)."},
    {"SystemTools::GetEnvironmentVariable", '1', "Read an environment variable."},
    {"SystemTools::GetInstallPath", '1', "Find the install folder of a program."},
    {"SystemTools::GetServiceDetails", '1', "Show the configuration and state of a service."},
    {"SystemTools::SetServiceDetails", '2', "Change the configuration of a service (confirm if needed)."},
    {"SystemTools::UninstallService", '2', "Remove a service (confirm if needed)."},
    {"SystemTools::IdentifyConhostParent", '1', "Find the process that owns a console host."},
    {"SystemTools::IdentifySvchostService", '1', "Name the services inside a svchost process."},
    {"SystemTools::ListProcesses", '1', "List the running processes."},
    {"SystemTools::ListRegistrySubKeys", '1', "List the subkeys of a registry key."},
    {"SystemTools::ListRegistryValues", '1', "List the values of a registry key."},
    {"SystemTools::ListServices", '1', "List the installed services."},
    {"SystemTools::RestartService", '2', "Restart a service (confirm if needed)."},
    {"SystemTools::RunBatchFile", '2', "Run a batch file (confirm if needed)."},
    {"SystemTools::RunPowerShell", '5', "Run a PowerShell command (confirm if needed). (ESSENTIAL)"},
    {"SystemTools::StartService", '2', "Start a service (confirm if needed)."},
    {"SystemTools::StopService", '2', "Stop a service (confirm if needed)."},
    {"SystemTools::WriteRegistryValue", '2', "Write a registry value (confirm if needed)."},
    {"SystemTools::GetBaseDir", '1', "Show the base folder of the file tools."},
    // Teams
    {"Teams::CreateContact", '2', "Create an Outlook contact through Microsoft Graph (confirm if needed)."},
    {"Teams::CreateMeeting", '2', "Create a Teams meeting (confirm if needed)."},
    {"Teams::DeleteContact", '2', "Delete a contact through Microsoft Graph (confirm if needed)."},
    {"Teams::GetContact", '1', "Read one contact through Microsoft Graph."},
    {"Teams::GetMeeting", '1', "Read one Teams meeting."},
    {"Teams::ListChannelMessages", '1', "List the messages of a Teams channel."},
    {"Teams::ListChannels", '1', "List the channels of a team."},
    {"Teams::ListChatMessages", '1', "List the messages of a Teams chat."},
    {"Teams::ListChats", '1', "List the Teams chats of the user."},
    {"Teams::ListContacts", '1', "List the contacts through Microsoft Graph."},
    {"Teams::ListRelevantPeople", '1', "List the people most relevant to the user."},
    {"Teams::ListTeams", '1', "List the teams the user belongs to."},
    {"Teams::SendChannelMessage", '2', "Post a message to a Teams channel (confirm if needed)."},
    {"Teams::SendChatMessage", '2', "Send a message to a Teams chat (confirm if needed)."},
    {"Teams::UpdateContact", '2', "Update a contact through Microsoft Graph (confirm if needed)."},
    // TextTools
    {"apply_diff_edit", '1', "Apply a diff to text (edit/patch helper)."},
    {"TextTools::ApplyDiff", '0', "Apply a patch/diff to text (disabled by default)."},
    {"TextTools::ApplyUnifiedDiff", '2', "Apply a unified diff patch to text (confirm if needed)."},
    // Picturetools
    {"Picturetools::GenerateImage", '0', "Generate images via OpenAI image API (disabled by default)."},
    {"Picturetools::PictureConvert", '5',
     "Convert image files/memory/clipboard between formats (png/jpg/bmp/ico/etc.). (ESSENTIAL)"},
    {"Picturetools::PictureEdit", '0', "Edit existing images via prompt-guided transformations (disabled by default)."},
    {"Picturetools::PictureCrop", '5', "Crop image files/memory/clipboard to a target rectangle. (ESSENTIAL)"},
    {"Picturetools::PictureResize", '5',
     "Resize image files/memory/clipboard with optional keep-aspect behavior. (ESSENTIAL)"},
    // StringTools
    {"StringTools::Replace", '1', "Replace text in a string."},
    {"StringTools::Split", '1', "Split a string by a separator."},
    {"StringTools::Join", '1', "Join a list of strings with a separator."},
    {"StringTools::RegexSearch", '1', "Search a string with a regular expression."},
    {"StringTools::RegexReplace", '1', "Replace regular-expression matches in a string."},
    // TimerTools
    {"TimerTools::ClearTimer", '1', "Remove a timed prompt."},
    {"TimerTools::FindTimer", '1', "Find timed prompts by name or text."},
    {"TimerTools::GetTimer", '1', "Read one timed prompt."},
    {"TimerTools::ListTimers", '1', "List the timed prompts."},
    {"TimerTools::SetTimer", '1', "Create a timed prompt."},
    {"TimerTools::TestPrompt", '1', "Run a timed prompt once now."},
    {"TimerTools::UpdateTimer", '1', "Change a timed prompt."},
    // WebTools
    {"WebTools::ExtractText", '1', "Extract the readable text of a web page."},
    {"WebTools::FetchHeaders", '1', "Fetch the HTTP headers of a URL."},
    {"WebTools::FetchMany", '1', "Fetch several URLs in one call."},
    {"WebTools::FetchText", '1', "Fetch a URL and return its text."},
    {"WebTools::Research", '1', "Run a multi-step web research on a question."},
    {"WebTools::Research_Context", '1', "Research a question with given context."},
    {"WebTools::Research_SmartTrigger", '1', "Decide whether a question needs web research."},
    {"WebTools::Search", '1', "Web search via configured provider (Serper, etc.)."},
    // Office
    {"Office::Outlook_CreateAppointment", '2', "Create an Outlook calendar appointment (confirm if needed)."},
    {"Office::Outlook_CreateContact", '2', "Create an Outlook contact (confirm if needed)."},
    {"Office::Outlook_CreateTask", '2', "Create an Outlook task (confirm if needed)."},
    {"Office::Outlook_DeleteAppointment", '2', "Delete an Outlook appointment (confirm if needed)."},
    {"Office::Outlook_DeleteContact", '2', "Delete an Outlook contact (confirm if needed)."},
    {"Office::Outlook_GetAppointment", '1', "Read one Outlook appointment."},
    {"Office::Outlook_GetContact", '1', "Read one Outlook contact."},
    {"Office::Outlook_GetMessage", '1', "Read one Outlook mail message."},
    {"Office::Outlook_ListCalendar", '1', "List Outlook calendar entries in a date range."},
    {"Office::Outlook_ListContacts", '1', "List Outlook contacts."},
    {"Office::Outlook_ListFolders", '1', "List the Outlook mail folders."},
    {"Office::Outlook_ListMessages", '1', "List the messages of an Outlook folder."},
    {"Office::Outlook_SearchCalendar", '1', "Search Outlook calendar entries."},
    {"Office::Outlook_SearchContacts", '1', "Search Outlook contacts."},
    {"Office::Outlook_SendMail", '2', "Send email via Outlook (confirm)."},
    {"Office::Outlook_UpdateAppointment", '2', "Change an Outlook appointment (confirm if needed)."},
    {"Office::Outlook_UpdateContact", '2', "Change an Outlook contact (confirm if needed)."},
    {"Office::Word_AddText", '2', "Add text to a Word document (confirm if needed)."},
    {"Office::Word_CloseDocument", '2', "Close a Word document (confirm if needed)."},
    {"Office::Word_CreateDocument", '2', "Create a new Word document (confirm if needed)."},
    {"Office::Word_ExportPDF", '2', "Export a Word document as PDF (confirm if needed)."},
    {"Office::Word_OpenDocument", '2', "Open a Word document (confirm if needed)."},
    {"Office::Word_ReplaceText", '2', "Replace text in a Word document (confirm if needed)."},
    {"Office::Word_SaveDocument", '2', "Save a Word document (confirm if needed)."},
    {"Office::Excel_AddSheet", '2', "Add a worksheet to an Excel workbook (confirm if needed)."},
    {"Office::Excel_AutoFit", '2', "Fit Excel column widths to their content (confirm if needed)."},
    {"Office::Excel_CloseWorkbook", '2', "Close an Excel workbook (confirm if needed)."},
    {"Office::Excel_CreateWorkbook", '2', "Create a new Excel workbook (confirm if needed)."},
    {"Office::Excel_Delete", '2', "Delete Excel cells, rows or columns (confirm if needed)."},
    {"Office::Excel_DeleteSheet", '2', "Delete an Excel worksheet (confirm if needed)."},
    {"Office::Excel_ExportPDF", '2', "Export an Excel workbook as PDF (confirm if needed)."},
    {"Office::Excel_Find", '1', "Find a value in an Excel worksheet."},
    {"Office::Excel_Insert", '2', "Insert Excel cells, rows or columns (confirm if needed)."},
    {"Office::Excel_ListSheets", '1', "List the worksheets of an Excel workbook."},
    {"Office::Excel_OpenWorkbook", '2', "Open an Excel workbook (confirm if needed)."},
    {"Office::Excel_ReadCell", '1', "Read one Excel cell."},
    {"Office::Excel_ReadFormula", '1', "Read the formula of an Excel cell."},
    {"Office::Excel_ReadRange", '1', "Read a range of Excel cells."},
    {"Office::Excel_RunMacro", '2', "Run a macro of an Excel workbook (confirm if needed)."},
    {"Office::Excel_SaveWorkbook", '2', "Save an Excel workbook (confirm if needed)."},
    {"Office::Excel_SetCellFormat", '2', "Set the format of Excel cells (confirm if needed)."},
    {"Office::Excel_Sort", '2', "Sort a range of an Excel worksheet (confirm if needed)."},
    {"Office::Excel_WriteCell", '2', "Write one Excel cell (confirm if needed)."},
    {"Office::Excel_WriteFormula", '2', "Write a formula into an Excel cell (confirm if needed)."},
    {"Office::Excel_WriteRange", '2', "Write a range of Excel cells (confirm if needed)."},
    {"Office::PPT_AddSlide", '2', "Add a slide to a PowerPoint presentation (confirm if needed)."},
    {"Office::PPT_AddText", '2', "Add text to a PowerPoint slide (confirm if needed)."},
    {"Office::PPT_ClosePresentation", '2', "Close a PowerPoint presentation (confirm if needed)."},
    {"Office::PPT_CreatePresentation", '2', "Create a new PowerPoint presentation (confirm if needed)."},
    {"Office::PPT_ExportPDF", '2', "Export a PowerPoint presentation as PDF (confirm if needed)."},
    {"Office::PPT_OpenPresentation", '2', "Open a PowerPoint presentation (confirm if needed)."},
    {"Office::Publisher_AddPage", '2', "Add a page to a Publisher publication (confirm if needed)."},
    {"Office::Publisher_AddShape", '2', "Add a shape to a Publisher page (confirm if needed)."},
    {"Office::Publisher_AddTextFrame", '2', "Add a text frame to a Publisher page (confirm if needed)."},
    {"Office::Publisher_ClosePublication", '2', "Close a Publisher publication (confirm if needed)."},
    {"Office::Publisher_CreatePublication", '2', "Create a new Publisher publication (confirm if needed)."},
    {"Office::Publisher_ExportPDF", '2', "Export a Publisher publication as PDF (confirm if needed)."},
    {"Office::Publisher_InsertImage", '2', "Insert an image into a Publisher page (confirm if needed)."},
    {"Office::Publisher_OpenPublication", '2', "Open a Publisher publication (confirm if needed)."},
    {"Office::Publisher_SavePublication", '2', "Save a Publisher publication (confirm if needed)."},
};

const std::string& INT_CatalogText() {
    static const std::string text = [] {
        std::string all;
        for (const CatalogEntry& entry : kCatalog) {
            all += entry.name;
            all += '=';
            all += entry.digit;
            all += '|';
            all += entry.description;
            all += "\r\n";
        }
        return all;
    }();
    return text;
}

// Calls visit(line) for each counted line (the pieces between CR LF that are not blank after trimming), in order,
// until visit returns false.
template <typename Visit>
void INT_ForEachCountedLine(Visit visit) {
    const std::string& text = INT_CatalogText();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        if (!plain::Trim(line).empty() && !visit(line)) {
            return;
        }
        start = end + 2;
    }
}

}  // namespace

std::string Tool_CatalogText() {
    return INT_CatalogText();
}

int32_t Tool_CatalogCount() {
    int32_t count = 0;
    INT_ForEachCountedLine([&count](const std::string&) {
        ++count;
        return true;
    });
    return count;
}

std::string Tool_CatalogEntry(int32_t n) {
    std::string found;
    int32_t index = 0;
    if (n < 1) {
        return found;
    }
    INT_ForEachCountedLine([&](const std::string& line) {
        if (++index < n) {
            return true;
        }
        found = line.substr(0, line.find('|'));
        return false;
    });
    return found;
}

// The name of an entry is what stands before the first "=" within the part before the first "|"; the comparison
// is exact (case and blanks count).
std::string Tool_CatalogDescription(const std::string& name) {
    std::string found;
    if (name.empty()) {
        return found;
    }
    INT_ForEachCountedLine([&](const std::string& line) {
        const size_t bar = line.find('|');
        const std::string head = line.substr(0, bar);
        const size_t equals = head.find('=');
        if (equals == std::string::npos || head.compare(0, equals, name) != 0) {
            return true;
        }
        found = bar == std::string::npos ? std::string() : line.substr(bar + 1);
        return false;
    });
    return found;
}
