// The usage text of Varnholt (152 fixed lines) and its writer. The text depends on nothing: no option, no
// configuration. It describes the options as the parsers read them with a few known differences that stay (the
// research depth range it gives is narrower than the parser's; it lists only some aliases; the words it offers
// for word-valued options are hints).
#include <string>

#include "core/base_msg.h"
#include "shell/cmdline.h"

namespace {

const char* const kUsageLines[kUsageLineCount] = {
    "Halvermoor MCP Server - Command Line Options",
    "============================================",
    "",
    "GENERAL OPTIONS:",
    "  /HELP, /H, /?        Show this help message",
    "  /DIALOG, /D          Open Dialog form (multi-model chat)",
    "  /LMCHAT, /LMC, /CHAT Open LMChat window (AI conversation)",
    "  /SETTIMER, /ST       Open SetTimer form",
    "  /KRAKEN, /KT         Open Kraken trading form",
    "  /KTBEGINNER, /KTB    Open Kraken beginner quick-start form",
    "  /ADVANCED, /DIALOG   Open Advanced dialog form",
    "  /CSET, /CLOUDSETTINGS, /SETTINGS Open Cloud/OpenAI settings form",
    "  /REGFILTERS, /TOOLACCESS Open Registration Filters form",
    "  /IQPROGRESS, /TASKMONITOR Open IQ Progress monitor",
    "  /TRADINGHUB, /TRADING Open Trading Hub form",
    "  /CALENDAR, /CAL      Open CalendarTools planner",
    "  /ABOUT               Open Kestrane About dialog",
    "  /CSETDIAG             Run hidden Cloud/OpenAI settings diagnostics and exit",
    "  /LMCIQDIAG            Run LMChat IQ save/reopen diagnostics and exit",
    "  /LMCRESEARCHDIAG      Run hidden LMChat one-shot research diagnostics and exit",
    "  /IQASYNCDIAG          Run direct IQ tool async/threading diagnostics and exit",
    "  /IQFULLDIAG           Run full IQTools playout diagnostics and exit",
    "  /TOOLCALL             Run one direct tool call and exit",
    "  /RESEARCH:\"query\"  Run WebTools::Research directly and exit",
    "  /PROVIDERDIALOG, /PROVDLG   Open the Provider + Models popup",
    "  /PROVIDERDIAG, /PROVDIAG    Open Provider + Models and dump combo contents to Debug.txt (non-public builds)",
    "  /CONFIG, /C          Open Config Editor",
    "  /AUTOSTART, /A       Auto-start server",
    "  /CONSOLE, /CLI, /IQCLI",
    "                       Run IQTools headless via command line and exit",
    "  /TOOL:Category::Name  Exact tool name for /TOOLCALL",
    "  /TOOLARGSJSON:{...}   JSON object passed as params.arguments for /TOOLCALL",
    "  /TOOLARGSFILE:file    Read params.arguments JSON from file for /TOOLCALL",
    "  /WAITRESULT:true      For async tools, wait in-process for final IQ result",
    "  /WAITMAX:n            Max wait seconds for /WAITRESULT (default: 180)",
    "  /RESEARCHTIME:300s    Time budget for /RESEARCH (alias: /RTIME)",
    "  /RESEARCHDEPTH:6      Max depth for /RESEARCH (alias: /RDEPTH, range 1-20)",
    "  /RESEARCHPROVIDER:ddg Provider for /RESEARCH (alias: /RPROVIDER)",
    "  /RESEARCHSOURCES:true Include sources in /RESEARCH output",
    "  /APIPROVIDER[:true|false], /APIPROV[:true|false]",
    "                       Enable/disable API-Provider endpoint (true also implies /AUTOSTART)",
    "  /CONFIG:file         Use alternative config file",
    "  /REGCATS[:auto|true|false], /REGMODE:short|full|auto",
    "                       Startup registration mode override",
    "  /UTC[:true|false], /CLOCKUTC[:true|false]",
    "                       Startup clock mode override (true=UTC, false=local)",
    "",
    "DIALOG OPTIONS (Multi-Model Discussion):",
    "  /PROMPT:\"text\"     Initial prompt/message (applies to A/B debate inputs)",
    "  /A:model             Model A (e.g., lm:llama3.1)",
    "  /B:model             Model B (optional)",
    "  /C:model             Model C - OpenAI (optional)",
    "  /RULES:\"text\"      Discussion rules",
    "  /ROUNDS:n            Number of rounds (1-2000, default: 2000)",
    "  /IQ:mode             IQ mode: direct, chainofthought, cot,",
    "                       selfcritique, multivote, validate",
    "  /TOOLS, /T           Enable LM tools",
    "  /SHOWTHINKING:true|false  Open Thinking tab (if /DIALOGTAB not set)",
    "  /OUTPUT:file         Save discussion to file",
    "  /DIALOGTAB:setup|debate|logs|thinking (aliases: /DTAB, /TAB, values: 0|1|2|3)",
    "",
    "LMCHAT OPTIONS:",
    "  /LMCHAT /PROMPT:\"text\" /AUTOSTART",
    "                       Open LMChat, populate input, and send automatically",
    "  /RESEARCHX1[:true|false]",
    "                       Enable LMChat one-shot Research x1 for the next send/autostart",
    "  /RTIME:300s /RDEPTH:3 /RESEARCHSOURCES:true",
    "                       Apply one-shot research defaults to LMChat/runtime",
    "",
    "SETTIMER OPTIONS:",
    "  /TIMERPROMPT:\"text\"  Prompt (or use /PROMPT)",
    "  /TIMERNAME:text      Timer display name",
    "  /TIMERMODEL:model    Primary model (provider:model or model)",
    "  /TIMERMODEL2:model   Secondary model (Model B)",
    "  /PROVIDER:local|openai|openrouter",
    "  /SCHEDULE:once|interval|daily|weekly|hourly_window",
    "  /RUNAT:\"yyyy-mm-dd hh:mm\"   For schedule once",
    "  /INTERVAL:n          every_minutes (1-1440)",
    "  /DAILYTIME:HH:MM     For daily/weekly schedules",
    "  /WEEKDAYS:mon,tue,...",
    "  /HOURSTART:n /HOUREND:n",
    "  /ENABLED:true|false  /PERSISTENCE:permanent|session",
    "  /USE_DIRECT_LM:true|false",
    "  /USE_TOOLS:true|false",
    "  /IQTOOLS:chainofthought,selfcritique,multivote,validate,crossresolve,ensemble,debate,betterprompt",
    "  /IQFLOW:auto|fanout|pipeline",
    "  /COTSTEPS:n /SELFITERS:n /SELFQUALITY:n /MVVOTES:n /MVMODE:vote|synthesize",
    "  /VALATTEMPTS:n /VALTYPE:all|factual|logic|code|complete",
    "  /CROSSROUNDS:n /ENSASPECTS:n /ENSMERGE:sequential|parallel",
    "  /DEBROUNDS:n /DEBCONCLUSION:both|winner|synthesis",
    "  /SOFTTIMEOUT:n /DELAYFREE:true|false",
    "  /VISIONOPENAI:true|false /VISIONMODEL:model /STTMODEL:model",
    "  /TESTNOW             Run Immediate Test Prompt (no save)",
    "  /AUTOSTART           Save timer automatically (when /TESTNOW not set)",
    "",
    "KRAKEN TRADE OPTIONS:",
    "  /KRAKEN, /KT         Open Kraken trade console",
    "  /KTBEGINNER, /KTB    Open beginner quick-start console",
    "  /KTPAPERSTART        Beginner quick-start alias for paper auto mode",
    "  /KTLIVESTART         Beginner quick-start alias for live auto mode",
    "  /KTADVISORSTART      Beginner quick-start alias for advisor run-once",
    "  /KTBEGINNERACTION:open|paper|ai|expert",
    "  /KTEXECMODE:paper|live",
    "  /KTAIMODE:advisor|auto",
    "  /KTLIVEUNLOCK:prompt|yes|no",
    "  /KTCERT:true|false   Enable deterministic trading certification reporting",
    "  /KTCERTREPORT:path   Write JSON status for the staged trading action",
    "  /KTCERTFAILFAST:true|false",
    "  /KTPROVIDER:local|openai|openrouter",
    "  /KTMODEL:model       Model A (provider:model or model)",
    "  /KTMODEL2:model      Model B",
    "  /KTTIMERNAME:text    Timer name for auto mode",
    "  /KTPAIR:BTC/USD      Trading pair",
    "  /KTTIMEFRAME:15m     Timeframe (1m,5m,15m,1h,4h,1d)",
    "  /KTINTERVAL:n        Auto interval minutes",
    "  /KTSTRATEGY:text     Strategy preset label",
    "  /KTMM:text           Money management preset label",
    "  /KTRISK:n            Risk percent per trade",
    "  /KTMAXDD:n           Max drawdown percent",
    "  /KTLEV:n             Leverage cap",
    "  /KTPROMPT:\"text\"     Custom strategy prompt",
    "  /KTUSETOOLS:true|false /KTBETTER:true|false /KTMULTIVOTE:true|false",
    "  /KTLIVE:true|false   Enable live order execution checkbox",
    "  /KTRUNONCE           Trigger Run Once automatically",
    "  /KTMANUAL[:true|false]   Auto-open Manual Trading form",
    "  /KTMANUALCLOSEMS:n       Auto-close Manual form after n ms (max 120000)",
    "  /KTMANUALCLOSEMSG:text   Status/log message before auto-close",
    "  /AUTOSTART           Trigger Start Auto (for Kraken when /KTRUNONCE not set)",
    "",
    "EXAMPLES:",
    "  Varnholt.exe /HELP",
    "  Varnholt.exe /DIALOG /PROMPT:\"Explain quantum\" /A:lm:llama3.1",
    "  Varnholt.exe /TRADINGHUB",
    "  Varnholt.exe /CALENDAR",
    "  Varnholt.exe /TOOLACCESS",
    "  Varnholt.exe /TASKMONITOR",
    "  Varnholt.exe /ABOUT",
    "  Varnholt.exe /DIALOG /DTAB:thinking /SHOWTHINKING:true",
    "  Varnholt.exe /DIALOG /DTAB:setup /A:lm:nanobert",
    "  Varnholt.exe /D /PROMPT:\"Solve this\" /A:lm:phi4 /B:lm:llama3.1",
    "  Varnholt.exe /SETTIMER /TIMERMODEL:lm:llama3.1 /INTERVAL:30 /AUTOSTART",
    "  Varnholt.exe /APIPROVIDER:true",
    "  Varnholt.exe /APIPROVIDER:true /REGMODE:short /UTC:true",
    "  Varnholt.exe /LMCHAT /PROVDIAG",
    "  Varnholt.exe /LMCHAT /PROMPT:\"Research the latest MCP transport guidance\" /RESEARCHX1 /AUTOSTART /RTIME:90s "
    "/RDEPTH:3",
    "  Varnholt.exe /ST /TIMERPROMPT:\"Solve puzzle\" /TIMERMODEL:lm:openai/gpt-oss-20b /TIMERMODEL2:lm:glm-4.7 "
    "/USE_DIRECT_LM:true /USE_TOOLS:true /IQTOOLS:multivote,crossresolve /IQFLOW:fanout /TESTNOW",
    "  Varnholt.exe /IQCLI /PROMPT:\"Summarize the changelog\" /A:local:qwen2.5-coder /IQTOOLS:chainofthought,validate "
    "/OUTPUT:result.json",
    "  Varnholt.exe /TOOLCALL /TOOL:IQTools::BetterPrompt /TOOLARGSFILE:tool_args.json /WAITRESULT:true /WAITMAX:180",
    "  Varnholt.exe /TOOLCALL /TOOL:DADover::ListWindows /TOOLARGSFILE:tool_args.json /OUTPUT:result.json",
    "  Varnholt.exe /RESEARCH:\"What is OpenAI o3 and what are its main strengths?\" /RTIME:60s /RDEPTH:2 "
    "/OUTPUT:research.json",
    "  Varnholt.exe /KRAKEN /KTPROVIDER:openai /KTMODEL:gpt-4o-mini /KTPAIR:BTC/USD /KTTIMEFRAME:15m /KTINTERVAL:15 "
    "/KTRUNONCE",
    "  Varnholt.exe /CONFIG:\"myconfig.json\" /AUTOSTART",
};

}  // namespace

const char* INT_CmdLine_UsageLineAt(int32_t number) {
    if (number < 1 || number > kUsageLineCount) {
        return nullptr;
    }
    return kUsageLines[number - 1];
}

// Varnholt is a GUI program without a console of its own: the first line opens the "System Messages" console
// window, and every line is written there followed by CR LF. The empty filter writes every line.
void INT_CmdLine_UsageLine(const std::string& line) {
    BAS_ConsoleDebugPrint(line, std::string());
}

void INT_CmdLine_ShowUsage() {
    for (int32_t number = 1; number <= kUsageLineCount; ++number) {
        INT_CmdLine_UsageLine(kUsageLines[number - 1]);
    }
}
