// Tool name aliases of the configuration editor. Two fixed, independent tables: they differ on purpose in several
// rows (the profile table moves picture tools into "Picturetools" and maps a few names elsewhere), and the server
// keeps a table of its own. Constant data, no state.
#include "editor/editor_aliases.h"

#include "core/plain_text.h"

namespace {

struct AliasRow {
    const char* key;  // upper case; matched against the whole trimmed, upper-cased input
    const char* result;
};

constexpr AliasRow kGeneralAliases[] = {
    {"DADOVER::GENERATEIMAGE", "DADover::GenerateImage"},
    {"CLOUDTOOLS::GENERATEIMAGE", "CloudTools::GenerateImage"},
    {"DADOVER::PICTUREEDIT", "DADover::PictureEdit"},
    {"CLOUDTOOLS::PICTUREEDIT", "CloudTools::PictureEdit"},
    {"DADOVER::MOUSESIM", "DADover::MouseClick"},
    {"DADOVER::KEYSIM", "DADover::SimKeyPress"},
    {"DADOVER::GDIPLUS_IMAGE", "DADover::PictureConvert"},
    {"DATATOOLS::ECHO", "DataTools::GetInfo"},
    {"DATATOOLS::CHUNK", "DataTools::Split"},
    {"DATATOOLS::NORMALIZEWHITESPACE", "DataTools::RegexReplace"},
    {"DATATOOLS::NORMALIZENEWLINES", "DataTools::Replace"},
    {"FILETOOLS::COPY", "FileTools::Copy"},
    {"TRADINGAI::DECISIONMENU", "TradingAI::DecisionMenu"},
    {"TRADINGAI_DECISIONMENU", "TradingAI::DecisionMenu"},
    {"TRADINGAI.DECISIONMENU", "TradingAI::DecisionMenu"},
    {"TRADINGIQ::CONSENSUS", "TradingIQ::Consensus"},
    {"TRADINGIQ_CONSENSUS", "TradingIQ::Consensus"},
    {"TRADINGIQ.CONSENSUS", "TradingIQ::Consensus"},
    {"TRADINGIQ::LEARNING", "TradingIQ::Learning"},
    {"TRADINGIQ_LEARNING", "TradingIQ::Learning"},
    {"TRADINGIQ.LEARNING", "TradingIQ::Learning"},
    {"TRADINGIQ::MULTIVOTE", "TradingIQ::MultiVote"},
    {"TRADINGIQ_MULTIVOTE", "TradingIQ::MultiVote"},
    {"TRADINGIQ.MULTIVOTE", "TradingIQ::MultiVote"},
    {"TRADINGIQ::SCANNER", "TradingIQ::Scanner"},
    {"TRADINGIQ_SCANNER", "TradingIQ::Scanner"},
    {"TRADINGIQ.SCANNER", "TradingIQ::Scanner"},
    {"SYSTEMTOOLS::CONFIRMOPERATION", "SystemTools::ConfirmOperation"},
};

constexpr AliasRow kProfileAliases[] = {
    {"DADOVER::GENERATEIMAGE", "Picturetools::GenerateImage"},
    {"CLOUDTOOLS::GENERATEIMAGE", "Picturetools::GenerateImage"},
    {"DADOVER::PICTUREEDIT", "Picturetools::PictureEdit"},
    {"CLOUDTOOLS::PICTUREEDIT", "Picturetools::PictureEdit"},
    {"DADOVER::MOUSESIM", "DADover::MouseClick"},
    {"DADOVER::KEYSIM", "DADover::SimKeyPress"},
    {"DADOVER::GDIPLUS_IMAGE", "Picturetools::PictureConvert"},
    {"DADOVER::PICTURECROP", "Picturetools::PictureCrop"},
    {"DADOVER::PICTURERESIZE", "Picturetools::PictureResize"},
    {"DATATOOLS::ECHO", "DataTools::GetInfo"},
    {"DATATOOLS::CHUNK", "DataTools::Split"},
    {"DATATOOLS::NORMALIZEWHITESPACE", "DataTools::RegexReplace"},
    {"DATATOOLS::NORMALIZENEWLINES", "DataTools::Replace"},
    {"FILETOOLS::COPY", "FileTools::List"},
    {"TRADINGAI::DECISIONMENU", "TradingAI::DecisionMenu"},
    {"TRADINGAI_DECISIONMENU", "TradingAI::DecisionMenu"},
    {"TRADINGAI.DECISIONMENU", "TradingAI::DecisionMenu"},
    {"TRADINGIQ::CONSENSUS", "TradingIQ::Consensus"},
    {"TRADINGIQ_CONSENSUS", "TradingIQ::Consensus"},
    {"TRADINGIQ.CONSENSUS", "TradingIQ::Consensus"},
    {"TRADINGIQ::LEARNING", "TradingIQ::Learning"},
    {"TRADINGIQ_LEARNING", "TradingIQ::Learning"},
    {"TRADINGIQ.LEARNING", "TradingIQ::Learning"},
    {"TRADINGIQ::MULTIVOTE", "TradingIQ::MultiVote"},
    {"TRADINGIQ_MULTIVOTE", "TradingIQ::MultiVote"},
    {"TRADINGIQ.MULTIVOTE", "TradingIQ::MultiVote"},
    {"TRADINGIQ::SCANNER", "TradingIQ::Scanner"},
    {"TRADINGIQ_SCANNER", "TradingIQ::Scanner"},
    {"TRADINGIQ.SCANNER", "TradingIQ::Scanner"},
    {"SYSTEMTOOLS::CONFIRMOPERATION", "SystemTools::GetCommandResult"},
};

template <size_t N>
const char* INT_LookUp(const AliasRow (&table)[N], const std::string& upper) {
    for (const AliasRow& row : table) {
        if (upper == row.key) {
            return row.result;
        }
    }
    return nullptr;
}

}  // namespace

// Empty for an empty or all-blank name. Otherwise the table's result for the trimmed, upper-cased name; else a
// "RUN::" job name as "Run::" + the rest in its own case; else the trimmed name as given.
std::string Tool_ResolveAlias(const std::string& name) {
    const std::string trimmed = plain::Trim(name);
    if (trimmed.empty()) {
        return trimmed;
    }
    const std::string upper = plain::UpperAnsi(trimmed);
    if (const char* result = INT_LookUp(kGeneralAliases, upper)) {
        return result;
    }
    if (plain::StartsWith(upper, "RUN::")) {
        return "Run::" + trimmed.substr(5);
    }
    return trimmed;
}

// The profile table alone: no "RUN::" rule.
std::string Profiles_ResolveAlias(const std::string& name) {
    const std::string trimmed = plain::Trim(name);
    if (trimmed.empty()) {
        return trimmed;
    }
    const char* result = INT_LookUp(kProfileAliases, plain::UpperAnsi(trimmed));
    return result != nullptr ? result : trimmed;
}
