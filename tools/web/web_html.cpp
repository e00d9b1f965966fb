// HTML as text. Pages are read as they come from the network: unbalanced or unclosed tags, attributes in either
// quote or none, upper-case tag names and stray "<" all occur, so every scan tolerates them and never reads past
// the end. Stateless; any thread.
#include "tools/web/web_html.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/plain_text.h"
#include "net/url.h"
#include "tools/web/web_search.h"

namespace {

struct NamedEntity {
    const char* name;
    uint32_t codePoint;
};

const NamedEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},
    {"nbsp", 0xA0},    {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"lsquo", 0x2018},
    {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"copy", 0xA9},     {"reg", 0xAE},
    {"trade", 0x2122}, {"euro", 0x20AC},  {"middot", 0xB7},  {"laquo", 0xAB},    {"raquo", 0xBB},
};

// Elements whose content is never text of the page.
const char* const kHiddenElements[] = {"script", "style", "noscript", "template", "svg", "head"};
// Elements that sit inside a word as well as around one ("<b>grüne</b>r"): their tags separate nothing.
const char* const kInlineElements[] = {"a",     "b",   "i",   "u",    "em",   "strong", "span", "code",
                                       "small", "sup", "sub", "mark", "abbr", "font",   "q"};
// Elements that begin a new line of text.
const char* const kBlockElements[] = {"p",  "div", "br", "li", "ul",         "ol",     "h1",     "h2",      "h3",
                                      "h4", "h5",  "h6", "tr", "td",         "th",     "table",  "section", "article",
                                      "hr", "pre", "dt", "dd", "blockquote", "header", "footer", "title"};

constexpr size_t kMaxEntityName = 10;

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp == 0xA0) {
        cp = ' ';  // a no-break space reads as a plain one in extracted text
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point of a reference body ("amp", "#39", "#x27"); false when it names none.
bool EntityCodePoint(std::string_view body, uint32_t& cp) {
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 7) {
            return false;
        }
        cp = 0;
        for (char c : digits) {
            const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
            if (v < 0) {
                return false;
            }
            cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        }
        return true;
    }
    for (const NamedEntity& e : kEntities) {
        if (body == e.name) {
            cp = e.codePoint;
            return true;
        }
    }
    return false;
}

bool IsOneOf(const std::string& name, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (name == list[i]) {
            return true;
        }
    }
    return false;
}

// The lower-cased element name of the tag that starts at `lt` ("/p" for a closing tag), empty for none.
std::string TagName(const std::string& html, size_t lt) {
    size_t i = lt + 1;
    std::string name;
    if (i < html.size() && html[i] == '/') {
        name += '/';
        ++i;
    }
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-')) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i])));
        ++i;
    }
    return name;
}

// The first place at or after `from` where the lower-case `needle` stands in any letter case; npos when none.
size_t FindNoCase(const std::string& text, const std::string& needle, size_t from) {
    for (size_t at = from; at + needle.size() <= text.size(); ++at) {
        size_t k = 0;
        while (k < needle.size() && std::tolower(static_cast<unsigned char>(text[at + k])) == needle[k]) {
            ++k;
        }
        if (k == needle.size()) {
            return at;
        }
    }
    return std::string::npos;
}

// The position after the closing tag of `name` at or after `from`, or the end of the text when it never closes.
size_t SkipElement(const std::string& html, size_t from, const std::string& name) {
    const size_t close = FindNoCase(html, "</" + name, from);
    if (close == std::string::npos) {
        return html.size();
    }
    const size_t gt = html.find('>', close);
    return gt == std::string::npos ? html.size() : gt + 1;
}

// Runs of blanks become one blank, lines are trimmed and empty lines dropped.
std::string Tidy(const std::string& raw) {
    std::string out;
    std::string line;
    auto flush = [&]() {
        const std::string trimmed = plain::Trim(line);
        line.clear();
        if (!trimmed.empty()) {
            out += (out.empty() ? "" : "\n") + trimmed;
        }
    };
    for (char c : raw) {
        if (c == '\n') {
            flush();
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += c;
        }
    }
    flush();
    return out;
}

// The value of attribute `name` in the tag text `tag` ("<a class=x href='y'>"), entities decoded; empty when absent.
std::string Attribute(const std::string& tag, const std::string& name) {
    const std::string lower = plain::Lower(tag);
    for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
        const bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
        size_t i = at + name.size();
        while (i < tag.size() && tag[i] == ' ') {
            ++i;
        }
        if (!startsWord || i >= tag.size() || tag[i] != '=') {
            continue;
        }
        ++i;
        while (i < tag.size() && tag[i] == ' ') {
            ++i;
        }
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
            const size_t end = tag.find(tag[i], i + 1);
            return WEB_DecodeEntities(tag.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
        }
        const size_t end = tag.find_first_of(" \t\r\n>", i);
        return WEB_DecodeEntities(tag.substr(i, end == std::string::npos ? std::string::npos : end - i));
    }
    return std::string();
}

bool HasClass(const std::string& tag, const std::string& cls) {
    const std::string classes = " " + Attribute(tag, "class") + " ";
    return classes.find(" " + cls + " ") != std::string::npos;
}

// A result link as the target address: the search page wraps it in a redirect through itself whose "uddg"
// parameter holds the address, and writes it scheme-relative.
std::string TargetUrl(const std::string& href) {
    std::string url = href;
    const size_t param = url.find("uddg=");
    if (param != std::string::npos) {
        const size_t end = url.find('&', param);
        url = plain::Utf8(HTP_UrlDecode(url.substr(param + 5, end == std::string::npos ? end : end - param - 5)));
    }
    if (url.rfind("//", 0) == 0) {
        url = "https:" + url;
    }
    return url;
}

struct Element {
    size_t start = 0;   // where the opening tag begins
    std::string tag;    // the opening tag's text, "<" to ">"
    std::string inner;  // the HTML up to the element's closing tag
};

// The next element at or after `from` whose opening tag carries the class `cls`; false when there is none.
bool NextWithClass(const std::string& html, size_t from, const std::string& cls, Element& el) {
    for (size_t lt = html.find('<', from); lt != std::string::npos; lt = html.find('<', lt + 1)) {
        const std::string name = TagName(html, lt);
        const size_t gt = html.find('>', lt);
        if (name.empty() || name[0] == '/' || gt == std::string::npos) {
            continue;
        }
        el.start = lt;
        el.tag = html.substr(lt, gt + 1 - lt);
        if (!HasClass(el.tag, cls)) {
            continue;
        }
        const size_t close = FindNoCase(html, "</" + name, gt + 1);
        el.inner = html.substr(gt + 1, close == std::string::npos ? std::string::npos : close - gt - 1);
        return true;
    }
    return false;
}

std::string OneLine(const std::string& html) {
    return plain::ReplaceAll(WEB_HtmlToText(html), "\n", " ");
}

}  // namespace

// Named references of the common set and numeric ones; an unknown or unterminated reference stays as written.
std::string WEB_DecodeEntities(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t semi = text[i] == '&' ? text.find(';', i + 1) : std::string::npos;
        uint32_t cp = 0;
        if (semi != std::string::npos && semi - i - 1 <= kMaxEntityName &&
            EntityCodePoint(std::string_view(text).substr(i + 1, semi - i - 1), cp)) {
            AppendUtf8(out, cp);
            i = semi;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The text a reader sees: scripts, styles and the head dropped, comments dropped, block elements on lines of their
// own, inline elements joined to their neighbours, other tags a blank, references decoded, blanks tidied.
std::string WEB_HtmlToText(const std::string& html) {
    std::string raw;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            const size_t lt = html.find('<', i);
            raw += WEB_DecodeEntities(html.substr(i, lt == std::string::npos ? std::string::npos : lt - i));
            i = lt == std::string::npos ? html.size() : lt;
            continue;
        }
        if (html.compare(i, 4, "<!--") == 0) {
            const size_t end = html.find("-->", i + 4);
            i = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        const std::string name = TagName(html, i);
        const size_t gt = html.find('>', i);
        if (name.empty() && html.compare(i, 2, "<!") != 0 && html.compare(i, 2, "<?") != 0) {
            raw += '<';  // a "<" that opens no tag is text
            ++i;
            continue;
        }
        i = gt == std::string::npos ? html.size() : gt + 1;
        const std::string bare = !name.empty() && name[0] == '/' ? name.substr(1) : name;
        if (name == bare && IsOneOf(bare, kHiddenElements, std::size(kHiddenElements))) {
            i = SkipElement(html, i, bare);
        } else if (IsOneOf(bare, kBlockElements, std::size(kBlockElements))) {
            raw += '\n';
        } else if (!IsOneOf(bare, kInlineElements, std::size(kInlineElements))) {
            raw += ' ';
        }
    }
    return Tidy(raw);
}

// The organic results of the HTML search page in page order. Each result is a block that opens with an element of
// class "result" and runs to the next such element; in it, the title link (class "result__a") and the snippet
// (class "result__snippet"). Advertising blocks (class "result--ad") and links that are not http or https are
// left out.
std::vector<WebHit> WEB_ParseHtmlResults(const std::string& html, size_t maxResults) {
    std::vector<size_t> starts;
    std::vector<bool> ads;
    Element block;
    for (size_t from = 0; NextWithClass(html, from, "result", block); from = block.start + 1) {
        starts.push_back(block.start);
        ads.push_back(HasClass(block.tag, "result--ad"));
    }
    std::vector<WebHit> hits;
    for (size_t i = 0; i < starts.size() && hits.size() < maxResults; ++i) {
        const std::string text =
            html.substr(starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : std::string::npos);
        Element title;
        if (ads[i] || !NextWithClass(text, 0, "result__a", title)) {
            continue;
        }
        WebHit hit{OneLine(title.inner), TargetUrl(Attribute(title.tag, "href")), std::string()};
        Element snippet;
        if (NextWithClass(text, 0, "result__snippet", snippet)) {
            hit.snippet = OneLine(snippet.inner);
        }
        if (WEB_IsHttpUrl(hit.url)) {
            hits.push_back(hit);
        }
    }
    return hits;
}
