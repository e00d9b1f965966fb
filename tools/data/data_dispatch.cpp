#include "tools/data/data_tools.h"

#include "tools/registry/tool_table.h"

namespace {

// The output arguments Split and Join both read (routing happens only when one of them is given).
const ToolParamSpec kOutputKindParam = {L"output_kind", L"string", 0,
                                        L"Optional output routing: 'text'|'memory'|'file'|'same'. Default: inline."};
const ToolParamSpec kOutputNameParam = {L"output_name", L"string", 0,
                                        L"Optional output target name (memory key or file path, by output_kind)."};

// Registration order = registry numbers and tools/list order. "echo" reaches the echo handler through its wrap.
const ToolRow kRows[] = {
    {L"DataTools::Echo",
     L"Echo Tool",
     L"Echoes back the input text. Useful for testing connectivity and data flow.",
     &INT_Data_EchoTemplatePerfectWrap,
     {{L"text", L"string", 1, L"The text to echo back."},
      {L"echo_prefix", L"string", 0, L"Optional prefix to add before the echoed text."},
      {L"include_timestamp", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If true, prepends a timestamp to the "
       L"output. Default: false."}}},
    {L"DataTools::GetInfo",
     L"Get Text / Source Info",
     L"Analyzes exactly ONE input source (memory key, file path, or direct text) and returns structured "
     L"information about the content (text length, UTF-8 byte size, line count, and newline statistics). "
     L"If the source is loaded from a file, file-hints (path_abs, encoding id, BOM flag, line-ending) may be "
     L"included. "
     L"Relative file paths are resolved against BaseDir. "
     L"Optional: you may route the tool's outcome using output_kind/output_name (or "
     L"output_memory_key/output_file_path) "
     L"and control overwrite behavior.",
     &FM_Data_GetInfo,
     {{L"source_memory_key", L"string", 0,
       L"Input source (optional). Memory key to read text from. Exactly ONE input source must be supplied."},
      {L"file_path", L"string", 0,
       L"Input source (optional). File path to read text from. Relative paths are resolved against BaseDir. "
       L"Exactly ONE input source must be supplied."},
      {L"text", L"string", 0,
       L"Input source (optional). Direct text to analyze. Exactly ONE input source must be supplied."},
      {L"output_kind", L"string", 0,
       L"Optional output routing. One of: 'same'|'text'|'memory'|'file'. Default: if input is file/memory -> "
       L"same; if input is text -> text."},
      {L"output_name", L"string", 0,
       L"Optional output target name. Used when output_kind is 'memory' (memory key) or 'file' (file path). "
       L"If omitted and output_kind='same', the input name/path is reused."},
      {L"output_memory_key", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='memory' and output_name=<this key>. Must not be "
       L"combined with output_file_path."},
      {L"output_file_path", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='file' and output_name=<this path>. Must not be "
       L"combined with output_memory_key."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite control for file/memory "
       L"outputs. Default is TRUE. (Synonyms may exist: output_overwrite, output.overwrite.)"}}},
    {L"DataTools::GetLines",
     L"Get Lines from Text Source",
     L"Retrieves a range of lines (1-based) from a text source (TEXT/MEMORY/FILE). "
     L"Missing parameters are defaulted (start_line=1, line_count=1).\r\n"
     L"If end_line < start_line, they are swapped.\r\n"
     L"Any JSON value for 'text' is accepted and JSON-stringified.\r\n"
     L"Optional hints[] are returned only when defaults/corrections were applied.",
     &FM_Data_GetLines,
     {{L"file_path", L"string", 0,
       L"File path to load text from.\r\nSTRING OR OBJECT WITH {PATH|ABS|INPUT}. Selection priority: text > "
       L"source_memory_key > file_path."},
      {L"source_memory_key", L"string", 0,
       L"Memory key to load text from.\r\nSelection priority: text > source_memory_key > file_path."},
      {L"text", L"string", 0,
       L"Direct input.\r\nSTRING preferred. ANY JSON value is accepted and will be JSON-stringified.\r\n"
       L"Selection priority: text > source_memory_key > file_path."},
      {L"source_type", L"string", 0, L"[Legacy] Source type ('memory' or 'file'). Ignored if preferred sources exist."},
      {L"source_name", L"string", 0, L"[Legacy] Source identifier. Ignored if preferred sources exist."},
      {L"start_line", L"integer", 0, L"Start line number (1-based). DEFAULT = 1."},
      {L"end_line", L"integer", 0, L"End line number (1-based, inclusive). Overrides line_count."},
      {L"line_count", L"integer", 0, L"Number of lines to return (min 1). DEFAULT = 1."}}},
    {L"DataTools::FindText",
     L"Find Text in Lines (LLM JSON)",
     L"[USE FOR: searching text in memory, provided text content, or when you need flexible source options] "
     L"Searches for a text pattern in a source (memory key, file path, or direct text). "
     L"Provide exactly one source: 'source_memory_key' OR 'file_path' OR 'text'. "
     L"Supports wildcard patterns (* ? #). Returns a structured JSON payload (LLM-friendly) "
     L"including meta info and matches[]. "
     L"For simple file text search, FileTools::FindText is also available.",
     &FM_Data_FindText,
     {{L"source_memory_key", L"string", 0,
       L"Optional. Memory key to read content from. Exactly one source must be supplied."},
      {L"file_path", L"string", 0,
       L"Optional. File path to read content from. Relative paths are resolved against BaseDir. Exactly one "
       L"source must be supplied."},
      {L"text", L"string", 0,
       L"Optional. Direct text content to search in. Can be empty string. Exactly one source must be "
       L"supplied."},
      {L"text_to_find", L"string", 1, L"Required. The text/pattern to find. Wildcards supported (* ? #)."},
      {L"occurrence", L"integer", 0,
       L"Optional. Which occurrence to find (1=first,2=second,...). Use 0 to return ALL matches. Default=1."},
      {L"start_line", L"integer", 0, L"Optional. 1-based line number to start searching from. Default=1."},
      {L"end_line", L"integer", 0,
       L"Optional. 1-based line number to stop searching at (inclusive). Use 0 for no upper limit. "
       L"Default=0."},
      {L"case_sensitive", L"boolean", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If true, literal searches match exact "
       L"case. Default=false. Note: wildcard matching (* ? #) is case-insensitive."}}},
    {L"DataTools::SortList",
     L"Sort List of Strings",
     L"Sorts items from one of: 'list', 'source_memory_key', or 'file_path'. "
     L"Delimiter can be 'auto' or explicit ('lf','crlf','comma','semicolon','tab','pipe','space' or a literal "
     L"delimiter). "
     L"Supports optional unescape of '\\n' style sequences for LLM inputs. "
     L"Output is controlled via 'output_kind' (text|memory|file|same_file) and 'output_line_ending' "
     L"(LF|CRLF|CR|preserve). "
     L"Files are only rewritten if output_kind='same_file'.",
     &FM_Data_SortList,
     {{L"list", L"string", 0,
       L"Optional. Direct input text. Empty string is valid (0 items). Use OR source_memory_key OR file_path."},
      {L"source_memory_key", L"string", 0, L"Optional. Memory key of text to sort. Overrides list."},
      {L"file_path", L"string", 0, L"Optional. Path to a text file. Only rewritten if output_kind='same_file'."},
      {L"delimiter", L"string", 0,
       L"Optional. 'auto' or 'lf','crlf','cr','comma','semicolon','tab','pipe','space' or a literal "
       L"delimiter."},
      {L"sort_order", L"string", 0, L"Optional. 'ascending' (default) or 'descending'."},
      {L"case_sensitive", L"boolean", 0, L"Optional. Default=false."},
      {L"trim_items", L"boolean", 0, L"Optional. Default: true for non-newline delimiters, false for newline mode."},
      {L"keep_empty", L"boolean", 0, L"Optional. If true, keeps empty items. Default=false."},
      {L"unique", L"boolean", 0, L"Optional. If true, removes duplicates after sorting. Default=false."},
      {L"output_kind", L"string", 0, L"Optional. 'text'(default), 'memory', 'file', or 'same_file'."},
      {L"output_memory_key", L"string", 0, L"Optional. Required if output_kind='memory'."},
      {L"output_file_path", L"string", 0, L"Optional. Required if output_kind='file'."},
      {L"overwrite", L"boolean", 0, L"Optional. If true, allows overwriting output_file_path. Default=true."},
      {L"output_line_ending", L"string", 0,
       L"Optional. 'LF'(default), 'CRLF', 'CR', or 'preserve' (only meaningful for file outputs)."}}},
    {L"DataTools::Replace",
     L"Replace Substring",
     L"Performs a find-and-replace operation on text from ONE data source (Unicode-safe). "
     L"REQUIRED: Provide exactly ONE of: 'source_memory_key' OR 'file_path' OR 'text'. "
     L"DEFAULT OUTPUT: File/memory inputs are updated in-place; direct 'text' input is returned inline. "
     L"OPTIONAL OUTPUT ROUTING: Use 'output_kind' (same|text|memory|file) plus destination keys/paths and "
     L"overwrite/persistence flags. "
     L"Options: 'case_sensitive' (default: false), 'whole_word' (default: false).",
     &FM_Data_Replace,
     {{L"source_memory_key", L"string", 0,
       L"Data source. Memory key input (in-place update by default). Mutually exclusive with 'file_path' and "
       L"'text'."},
      {L"file_path", L"string", 0,
       L"Data source. File path input (in-place update by default). Mutually exclusive with "
       L"'source_memory_key' and 'text'."},
      {L"text", L"string", 0,
       L"Data source. Direct text input (no in-place storage). Mutually exclusive with 'source_memory_key' "
       L"and 'file_path'."},
      {L"find", L"string", 1, L"Substring to find. Must not be empty."},
      {L"replace_with", L"string", 0, L"Replacement string. Required but may be empty to remove matches."},
      {L"case_sensitive", L"boolean", 0, L"Optional. If true, case-sensitive search. Default: false."},
      {L"whole_word", L"boolean", 0, L"Optional. If true, only replace whole words. Default: false."},
      {L"output_kind", L"string", 0,
       L"Optional output routing. One of: 'same' (default), 'text', 'memory', 'file'. "
       L"If omitted, output defaults to same as input (file/memory) or inline text."},
      {L"output_memory_key", L"string", 0, L"If output_kind='memory', stores result into this memory key."},
      {L"output_file_path", L"string", 0, L"If output_kind='file', writes result to this file path."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If output_kind='file' and the file "
       L"exists, overwrite it. Default: true."},
      {L"memory_persistent", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If output_kind='memory', store "
       L"permanently when true; otherwise temporary. Default: false."}}},
    {L"DataTools::Split",
     L"Split Text",
     L"Splits a text into parts based on a delimiter. Provide exactly ONE input source (file/memory/text). Returns "
     L"structured JSON.",
     &FM_Data_Split,
     {{L"text", L"string", 0, L"Input source. Direct text to split."},
      {L"source_memory_key", L"string", 0, L"Input source. Memory key whose value is split."},
      {L"file_path", L"string", 0, L"Input source. File whose text is split; relative paths resolve against BaseDir."},
      {L"delimiter", L"string", 0, L"Optional separator. Default is space. Supports escapes (\\n, \\t)."},
      {L"trim_items", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If true, trims whitespace from each item. "
       L"Default: false."},
      {L"skip_empty", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If true, skips empty items. Default: "
       L"false."},
      kOutputKindParam,
      kOutputNameParam}},
    {L"DataTools::Join",
     L"Join Text",
     L"Joins parts into a single string. Accepts 'parts' array parameter OR source (file/memory/text) containing "
     L"JSON array. Supports delimiter customization, trimming, empty-item skipping, and quoting.",
     &FM_Data_Join,
     {{L"parts", L"array", 0,
       L"Array of strings to join (other values are joined as their JSON text). Alternative: provide one "
       L"file/memory/text source containing a JSON array."},
      {L"text", L"string", 0, L"Input source. JSON array text whose items are joined."},
      {L"source_memory_key", L"string", 0, L"Input source. Memory key holding a JSON array."},
      {L"file_path", L"string", 0, L"Input source. File holding a JSON array; relative paths resolve against BaseDir."},
      {L"delimiter", L"string", 0,
       L"Separator between parts. Default: empty string. Supports escapes (\\n, \\t, \\\\)."},
      {L"trim_items", L"boolean", 0, L"Trim whitespace from each item before joining. Default: false."},
      {L"skip_empty", L"boolean", 0, L"Skip zero-length items after trimming. Default: false."},
      {L"quote_items", L"boolean", 0, L"Wrap each item in quote characters. Default: false."},
      {L"quote_char", L"string", 0,
       L"Character used for quoting items (when quote_items=true). Default: double-quote. Must be SINGLE "
       L"character."},
      {L"escape_char", L"string", 0,
       L"Character used to escape quote/escape characters (when quote_items=true). Default: backslash (\\). Must "
       L"be single character."},
      kOutputKindParam,
      kOutputNameParam}},
    {L"DataTools::RegexSearch",
     L"Regular Expression Search",
     L"Finds all substrings matching a regex pattern using the Tallowmere PATSCAN engine. "
     L"Provide exactly ONE source: 'text' OR 'source_memory_key' OR 'file_path'. "
     L"Returns JSON with matches, count and truncation info. "
     L"Dialect (not PCRE/ECMAScript): matches Unicode characters ('.' is one whole character); case-insensitive "
     L"by default (Unicode case folding), put \\c anywhere in the pattern for case-sensitive; '|' joins only the "
     L"single atoms beside it ('ab|cd' means a, b or c, d; write (ab)|(cd) for whole words); '?', '+' and '*' "
     L"follow one character, class or escape, never a group; longest match unless the pattern holds \\s "
     L"(shortest). Supported: . [a-z] [^...] (...) \\01..\\99 back-references ^ $ \\b \\xHH \\n \\r \\t. "
     L"Not supported: look-around, {n,m}, lazy quantifiers, \\d \\w and other shorthand classes (use [0-9], "
     L"[A-Za-z_]). start_at, pos and len count UTF-8 bytes.",
     &FM_Data_RegexSearch,
     {{L"text", L"string", 0,
       L"Optional data source. Source text to search in. Use this OR source_memory_key OR file_path (exactly one)."},
      {L"source_memory_key", L"string", 0,
       L"Optional data source. Memory key containing the source text. "
       L"Use this OR text OR file_path (exactly one)."},
      {L"file_path", L"string", 0,
       L"Optional data source. File path to read text from. "
       L"Use this OR text OR source_memory_key (exactly one)."},
      {L"regex_pattern", L"string", 1,
       L"Required. Regular expression pattern (Tallowmere PATSCAN subset). "
       L"Examples: '[a-z]+', '[0-9]+', '^Start.*End$'."},
      {L"start_at", L"integer", 0, L"Optional. 1-based start position for the search. Default=1."},
      {L"max_matches", L"integer", 0, L"Optional. Maximum matches returned. Default=500. Hard-capped (server safety)."},
      {L"max_steps", L"integer", 0,
       L"Optional. Maximum REGEX scan loop steps. Default=20000. Hard-capped (server safety)."},
      {L"return", L"string", 0, L"Optional. Output mode: 'strings' (default) or 'objects' (text,pos,len)."},
      {L"include_empty_matches", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If true, include zero-length matches "
       L"(advanced). Default=false."}}},
    {L"DataTools::RegexReplace",
     L"Regex Replace",
     L"Regex find/replace on ONE source (file_path OR source_memory_key OR text) using Tallowmere PATSWAP. "
     L"REQUIRED: regex_pattern (non-empty). Optional: replace_with (default ''), max_replacements (default 20000). "
     L"Output routing: output_kind (same|text|memory|file), output_name/output_memory_key/output_file_path, "
     L"overwrite, memory_persistent. "
     L"NOTE: same dialect as DataTools::RegexSearch (not PCRE): matches Unicode characters; case-insensitive by "
     L"default (put \\c in the pattern for case-sensitive); '|' joins only the single atoms beside it (write "
     L"(ab)|(cd) for whole words); no quantifier on a group; \\s means shortest match; no look-around, {n,m}, "
     L"\\d or \\w. replace_with supports literals, escapes (\\n \\t \\xHH) and tags \\00..\\99 (\\00 is the "
     L"whole match).",
     &FM_Data_RegexReplace,
     {{L"source_memory_key", L"string", 0,
       L"Optional input source. Memory key containing the text to modify. Provide exactly ONE input source."},
      {L"file_path", L"string", 0,
       L"Optional input source. File path to read text from. Provide exactly ONE input source."},
      {L"text", L"string", 0, L"Optional input source. Direct text to modify. Provide exactly ONE input source."},
      {L"regex_pattern", L"string", 1, L"Required. Regular expression mask for Tallowmere PATSWAP."},
      {L"replace_with", L"string", 0,
       L"Optional. Replacement string. Default: empty string (deletion). Supports PATSWAP tags \\00..\\99."},
      {L"max_replacements", L"number", 0,
       L"Optional safety limit. Maximum replacement steps. Default: 20000 (range 1..200000)."},
      {L"output_kind", L"string", 0, L"Optional output routing. same|text|memory|file."},
      {L"output_name", L"string", 0, L"Optional output target name/path depending on output_kind."},
      {L"output_memory_key", L"string", 0, L"If output_kind='memory', stores result into this memory key."},
      {L"output_file_path", L"string", 0, L"If output_kind='file', writes result to this file path."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If output_kind='file' and the file exists, "
       L"overwrite it. Default: true."},
      {L"memory_persistent", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If output_kind='memory', store permanently "
       L"when true; otherwise temporary. Default: false."},
      {L"debug_trace", L"boolean", 0,
       L"Optional. When true, writes a short trace of PATSWAP iteration (StartPos/iPos) into the server log "
       L"(first ~25 iterations)."}}},
    {L"DataTools::NormalizeWhitespace",
     L"Normalize Whitespace",
     L"Normalizes whitespace per line (tabs/spaces -> single spaces via INT_NormalizeWhitespace_Line), preserves "
     L"newline tokens, "
     L"optionally trims each line and collapses multi-space runs. Exactly one input source is required.",
     &FM_Data_NormalizeWhitespace,
     {{L"source_memory_key", L"string", 0,
       L"Optional. Memory key to read from. Provide exactly one of: source_memory_key | file_path | text."},
      {L"file_path", L"string", 0,
       L"Optional. File path to read from (BaseDir relative allowed by server). Provide exactly one of: "
       L"source_memory_key | file_path | text."},
      {L"text", L"string", 0,
       L"Optional. Direct text input. Provide exactly one of: source_memory_key | file_path | text."},
      {L"trim_lines", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, trims each line. Default TRUE."},
      {L"collapse_whitespace", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, collapses whitespace runs to a "
       L"single space using INT_NormalizeWhitespace_Line (character codes 9, 10, 11, 12, 13 and 32). Default "
       L"TRUE."},
      {L"output_kind", L"string", 0,
       L"Optional output routing. One of: 'same'|'text'|'memory'|'file'. Default: same for file/memory "
       L"sources, text for direct input."},
      {L"output_name", L"string", 0,
       L"Optional output target name. Meaning depends on output_kind: memory key or file path. Not used for "
       L"output_kind='text'."},
      {L"output_memory_key", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='memory' and output_name=<this key>. Must not be "
       L"combined with output_file_path."},
      {L"output_file_path", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='file' and output_name=<this path>. Must not be "
       L"combined with output_memory_key."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite control for file/memory "
       L"output targets. Default TRUE."}}},
    {L"DataTools::NormalizeNewlines",
     L"Normalize Newlines",
     L"Normalizes mixed CRLF/LF/CR line endings to a target EOL (CRLF/LF/CR) with optional trailing newline "
     L"policy. Exactly one input source is required.",
     &FM_Data_NormalizeNewlines,
     {{L"source_memory_key", L"string", 0,
       L"Optional. Memory key to read from. Provide exactly one of: source_memory_key | file_path | text."},
      {L"file_path", L"string", 0,
       L"Optional. File path to read from (BaseDir relative allowed). Provide exactly one of: source_memory_key | "
       L"file_path | text."},
      {L"text", L"string", 0,
       L"Optional. Direct text input. Provide exactly one of: source_memory_key | file_path | text."},
      {L"newline", L"string", 0, L"Optional. Target newline style: CRLF | LF | CR. Default CRLF."},
      {L"trailing_newline", L"string", 0,
       L"Optional. Trailing newline policy: preserve | ensure | remove. Default preserve."},
      {L"ensure_trailing_newline", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Legacy synonym for "
       L"trailing_newline='ensure'."},
      {L"remove_trailing_newline", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Legacy synonym for "
       L"trailing_newline='remove'."},
      {L"output_kind", L"string", 0, L"Optional output routing. One of: 'same'|'text'|'memory'|'file'."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path depending on output_kind)."},
      {L"output_memory_key", L"string", 0, L"Optional synonym. Sets output_kind='memory' and output_name=<this key>."},
      {L"output_file_path", L"string", 0, L"Optional synonym. Sets output_kind='file' and output_name=<this path>."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite control for file/memory "
       L"outputs. Default TRUE."}}},
    {L"DataTools::Chunk",
     L"Chunk Text",
     L"Splits exactly ONE input source into overlapping chunks for context windows. "
     L"Supports unit=chars or unit=lines. Returns JSON payload with chunks[]. "
     L"READ-ONLY by default (inline output). Use output_* to store.",
     &FM_Data_Chunk,
     {{L"source_memory_key", L"string", 0,
       L"Input source (optional). Memory key to read text from. Exactly ONE input source must be supplied."},
      {L"file_path", L"string", 0,
       L"Input source (optional). File path to read text from. Relative paths are resolved against BaseDir. "
       L"Exactly ONE input source must be supplied."},
      {L"text", L"string", 0,
       L"Input source (optional). Direct text to chunk. Exactly ONE input source must be supplied."},
      {L"chunk_size", L"number", 0, L"Optional. Chunk size in unit (chars/lines). Default 1200."},
      {L"overlap", L"number", 0,
       L"Optional. Overlap in unit (chars/lines). Default 200. Clamped to [0..chunk_size-1]."},
      {L"unit", L"string", 0, L"Optional. Chunking unit: 'chars' or 'lines'. Default 'chars'."},
      {L"max_chunks", L"number", 0, L"Optional. Maximum number of chunks to emit. 0 = unlimited. Default 0."},
      {L"include_offsets", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, each chunk includes start/end "
       L"offsets (1-based) in the chosen unit. Default TRUE."},
      {L"newline", L"string", 0,
       L"Optional. Newline handling for emitted chunk text: preserve|LF|CRLF|CR. Default preserve."},
      {L"output_kind", L"string", 0,
       L"Optional output routing. One of: 'same'|'text'|'memory'|'file'. (Default behavior of this tool is "
       L"inline output; to store set output_* explicitly.)"},
      {L"output_name", L"string", 0,
       L"Optional output target name. Used when output_kind is 'memory' (memory key) or 'file' (file path)."},
      {L"output_memory_key", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='memory' and output_name=<this key>. Must not be "
       L"combined with output_file_path."},
      {L"output_file_path", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='file' and output_name=<this path>. Must not be "
       L"combined with output_memory_key."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite control for file/memory "
       L"outputs. Default TRUE."}}},
    {L"DataTools::JsonSelect",
     L"JSON Select",
     L"Selects a JSON value by path (JSONPath-lite). Supports dot, slash, and bracket index/key syntax. Exactly one "
     L"input source required.",
     &FM_Data_JsonSelect,
     {{L"source_memory_key", L"string", 0,
       L"Optional. Memory key to read from. Provide exactly one of: source_memory_key | file_path | text."},
      {L"file_path", L"string", 0,
       L"Optional. File path to read from. Provide exactly one of: source_memory_key | file_path | text."},
      {L"text", L"string", 0,
       L"Optional. Direct JSON text input. Provide exactly one of: source_memory_key | file_path | text."},
      {L"path", L"string", 1,
       L"Required. JSONPath-lite selector. Examples: a.b[0].c  |  $.a.b[0].c  |  /a/b/0/c  |  a[\"k\"][1]"},
      {L"pretty", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, pretty-prints the selected JSON "
       L"value. Default FALSE."},
      {L"indent", L"number", 0, L"Optional. Indent size for pretty output. Default 2."},
      {L"allow_missing", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE and path is missing, returns "
       L"found=false and value=null (COMPLETED). Default FALSE (missing path => ERROR)."},
      {L"output_kind", L"string", 0,
       L"Optional output routing. One of: 'same'|'text'|'memory'|'file'. Default: inline text (read-only "
       L"tool)."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path depending on output_kind)."},
      {L"output_memory_key", L"string", 0, L"Optional synonym. Sets output_kind='memory' and output_name=<this key>."},
      {L"output_file_path", L"string", 0, L"Optional synonym. Sets output_kind='file' and output_name=<this path>."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite control for file/memory "
       L"outputs. Default TRUE."}}},
    {L"DataTools::CsvToJson",
     L"CSV/TSV To JSON",
     L"Converts CSV/TSV text to JSON array of objects. Delimiter auto-detect or forced delimiter, robust quoting, "
     L"optional header.",
     &FM_Data_CsvToJson,
     {{L"source_memory_key", L"string", 0,
       L"Optional. Memory key input. Exactly one of: source_memory_key | file_path | text."},
      {L"file_path", L"string", 0, L"Optional. File input. Exactly one of: source_memory_key | file_path | text."},
      {L"text", L"string", 0,
       L"Optional. Direct CSV/TSV text input. Exactly one of: source_memory_key | file_path | text | csv_text."},
      {L"csv_text", L"string", 0, L"Optional. Alias for 'text'. Direct CSV/TSV text input."},
      {L"delimiter", L"string", 0, L"Optional. 'auto' (default) or one of: ',' ';' 'tab' '\\\\t' '|'."},
      {L"header", L"boolean", 0, L"Optional. If TRUE, first data row is used as header keys. Default TRUE."},
      {L"trim_fields", L"boolean", 0, L"Optional. If TRUE, trims each field after CSV parsing. Default FALSE."},
      {L"skip_empty_lines", L"boolean", 0, L"Optional. If TRUE, skips empty rows (all fields empty). Default TRUE."},
      {L"comment_prefix", L"string", 0,
       L"Optional. Lines starting with this prefix (after trim) are skipped (only when the row has exactly one "
       L"field). Default ''."},
      {L"max_rows", L"number", 0, L"Optional. Maximum emitted rows (after header). 0 = unlimited. Default 0."},
      {L"output_kind", L"string", 0,
       L"Optional output routing. One of: 'same'|'text'|'memory'|'file'. Default: inline text (read-only)."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path depending on output_kind)."},
      {L"output_memory_key", L"string", 0, L"Optional synonym. Sets output_kind='memory' and output_name=<this key>."},
      {L"output_file_path", L"string", 0, L"Optional synonym. Sets output_kind='file' and output_name=<this path>."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite control for file/memory "
       L"outputs. Default TRUE."}}},
    {L"DataTools::JsonToCsv",
     L"JSON To CSV/TSV",
     L"Converts JSON array-of-objects (or wrapper {data:[...]}) to CSV/TSV text. Supports explicit columns or auto "
     L"union-of-keys.",
     &FM_Data_JsonToCsv,
     {{L"source_memory_key", L"string", 0,
       L"Optional. Memory key input. Exactly one of: source_memory_key | file_path | text."},
      {L"file_path", L"string", 0, L"Optional. File input. Exactly one of: source_memory_key | file_path | text."},
      {L"text", L"any", 0,
       L"Optional. Direct input: a JSON array of objects (or {data:[...]}), given as JSON or as JSON text. "
       L"Exactly one of: source_memory_key | file_path | text. Example: [{\"name\":\"John\",\"age\":30}]"},
      {L"delimiter", L"string", 0, L"Optional. 'auto' (default) or one of: ',' ';' 'tab' '\\\\t' '|'."},
      {L"header", L"boolean", 0, L"Optional. Boolean. If TRUE, includes header row. Default TRUE."},
      {L"quote", L"boolean", 0, L"Optional. Boolean. If TRUE, quotes fields when needed. Default TRUE."},
      {L"newline", L"string", 0, L"Optional. 'auto' (default) or one of: 'LF' 'CRLF'."},
      {L"null_as", L"string", 0, L"Optional. String to emit for JSON null values. Default 'null'."},
      {L"max_rows", L"number", 0, L"Optional. Maximum rows to output. 0 = unlimited. Default 0."},
      {L"output_kind", L"string", 0,
       L"Optional output routing. One of: 'same'|'text'|'memory'|'file'. Default: inline text (read-only)."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path depending on output_kind)."}}},
    {L"DataTools::ParseKeyValue",
     L"Parse Key/Value",
     L"Parses INI/.env/key:value/key=value text into JSON arrays (entries/comments) with stats. Exactly one input "
     L"source is required.",
     &FM_Data_ParseKeyValue,
     {{L"source_memory_key", L"string", 0,
       L"Optional. Memory key to read from. Provide exactly one of: source_memory_key | file_path | text."},
      {L"file_path", L"string", 0,
       L"Optional. File path to read from (BaseDir relative allowed). Provide exactly one of: source_memory_key | "
       L"file_path | text."},
      {L"text", L"string", 0,
       L"Optional. Direct text input. Provide exactly one of: source_memory_key | file_path | text."},
      {L"keep_comments", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, emits comment lines and inline "
       L"comments into comments[]. Default TRUE."},
      {L"allow_sections", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, parses [section] headers (INI). "
       L"Default TRUE."},
      {L"mode", L"string", 0, L"Optional. Parsing mode: auto | ini | dotenv | kv. Default auto."},
      {L"max_entries", L"number", 0, L"Optional. Max parsed entries appended to entries[]. Default 50000."},
      {L"output_kind", L"string", 0, L"Optional output routing. One of: 'same'|'text'|'memory'|'file'."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path depending on output_kind)."},
      {L"output_memory_key", L"string", 0, L"Optional synonym. Sets output_kind='memory' and output_name=<this key>."},
      {L"output_file_path", L"string", 0, L"Optional synonym. Sets output_kind='file' and output_name=<this path>."},
      {L"overwrite", L"boolean", 0, L"Optional. Boolean overwrite control for file/memory outputs. Default TRUE."}}},
    {L"DataTools::TableToJson",
     L"Table to JSON",
     L"Converts ASCII/Markdown pipe tables or fixed-width tables into JSON. Exactly one input source required. "
     L"Supports Tools_Interface output routing.",
     &FM_Data_TableToJson,
     {{L"source_memory_key", L"string", 0,
       L"Optional. Memory key to read from. Provide exactly one of: source_memory_key | file_path | text."},
      {L"file_path", L"string", 0,
       L"Optional. File path to read from. Provide exactly one of: source_memory_key | file_path | text."},
      {L"text", L"string", 0,
       L"Optional. Direct table text input. Provide exactly one of: source_memory_key | file_path | text."},
      {L"mode", L"string", 0, L"Optional. 'auto'|'pipe'|'fixed'. Default 'auto' (detects '|' tables)."},
      {L"header_row", L"number", 0,
       L"Optional. 1-based header row among CONTENT lines (non-empty; border lines skipped if "
       L"detect_border=TRUE). Default 1."},
      {L"first_data_row", L"number", 0, L"Optional. 1-based first data row among CONTENT lines. Default header_row+1."},
      {L"trim_cells", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE trims each cell. Default TRUE."},
      {L"drop_empty_rows", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE drops rows where all cells are "
       L"empty (after trimming). Default TRUE."},
      {L"detect_border", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE skips markdown border/separator "
       L"lines like |---|---| or +---+---+. Default TRUE."},
      {L"max_rows", L"number", 0, L"Optional. Max number of data rows to return. 0 = unlimited. Default 0."},
      {L"output_kind", L"string", 0,
       L"Optional output routing. One of: 'same'|'text'|'memory'|'file'. Default: inline text (read-only); "
       L"'same' replaces a file or memory source with the JSON."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path depending on output_kind)."},
      {L"output_memory_key", L"string", 0, L"Optional synonym. Sets output_kind='memory' and output_name=<this key>."},
      {L"output_file_path", L"string", 0, L"Optional synonym. Sets output_kind='file' and output_name=<this path>."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite control for file/memory "
       L"outputs. Default TRUE."}}},
    {L"DataTools::EchoTemplatePerfect",
     L"Echo Tool (Perfect Template)",
     L"Perfect template: safe output routing, typed + any args, typed lists, binary/base64, encoding/newlines.",
     &FM_Data_EchoTemplatePerfect,
     {{L"text", L"string", 0, L"Direct input. STRING preferred. ANY JSON accepted (stringified)."},
      {L"source_memory_key", L"string", 0, L"Memory key input."},
      {L"file_path", L"string", 0, L"File input path."},
      {L"input_bytes_base64", L"string", 0, L"Base64 encoded bytes input (overrides text/memory/file for bytes mode)."},
      {L"treat_file_as_binary", L"boolean", 0, L"If TRUE and source is file, read raw bytes and echo bytes_base64."},
      {L"return_format", L"string", 0, L"json|text. Default json."},
      {L"include_timestamp", L"boolean", 0, L"If TRUE, append timestamp."},
      {L"timestamp_kind", L"string", 0, L"local|date_time. Default local."},
      {L"echo_prefix", L"string", 0, L"Prefix for TEXT output."},
      {L"demo_long", L"number", 0, L"Optional integer (LONG)."},
      {L"demo_bool", L"boolean", 0, L"Optional boolean."},
      {L"demo_string", L"string", 0, L"Optional string."},
      {L"demo_any", L"object", 0, L"Optional any JSON value echoed back (raw json)."},
      {L"demo_list_any", L"array", 0, L"Optional array of any JSON items echoed back (raw)."},
      {L"list_strings", L"array", 0, L"Optional string list (non-strings stringified)."},
      {L"list_numbers", L"array<number>", 0, L"Optional number list (STRICT: numbers only)."},
      {L"output_kind", L"string", 0, L"same|text|memory|file."},
      {L"output_name", L"string", 0, L"Target name for output_kind."},
      {L"output_memory_key", L"string", 0, L"Synonym for output_name with output_kind=memory."},
      {L"output_file_path", L"string", 0, L"Synonym for output_name with output_kind=file."},
      {L"overwrite", L"boolean", 0, L"Overwrite output target. Default true."},
      {L"output_encoding", L"string", 0, L"utf8|ansi|unicode for text write. Default utf8."},
      {L"output_newline", L"string", 0, L"LF|CRLF|CR for text write. Default LF."},
      {L"output_bytes_to_file", L"boolean", 0,
       L"If TRUE and bytes present and output_kind=file, write raw bytes. Default true."}}},
    {L"DataTools::LoopStart",
     L"Initialize LLM Loop",
     L"Initializes a loop state identified by loop_id and stores it in MCP memory. "
     L"Used with DataTools::LoopStep to iterate values.",
     &FM_Data_LoopStart,
     {{L"loop_id", L"string", 1, L"Loop identifier. Used as part of memory key 'Loop-Tool-{loop_id}'."},
      {L"instruction", L"string", 1, L"Instruction template. Token '(value)' will be substituted by LoopStep."},
      {L"start_value", L"number", 1, L"Start value (number or numeric string)."},
      {L"end_value", L"number", 1, L"End value (number or numeric string)."},
      {L"step_value", L"number", 1, L"Step value (number or numeric string). Must be non-zero."},
      {L"delete_on_finish", L"number", 0,
       L"If 1 (default), the loop state is deleted automatically when the loop finishes. "
       L"If 0, the state remains for manual cleanup."}}},
    {L"DataTools::LoopStep",
     L"Advance LLM Loop",
     L"Loads loop state by loop_id, returns the current instruction with '(value)' substituted, "
     L"then increments current_value by step_value and stores updated state. When finished, "
     L"returns status 'finished'. Optional delete_on_finish removes loop state key.",
     &FM_Data_LoopStep,
     {{L"loop_id", L"string", 1, L"Loop identifier created with DataTools::LoopStart."},
      {L"delete_on_finish", L"number", 0, L"Optional. Delete loop state when finished. 1=true (default), 0=false."}}},
};

const ToolTable kTable{"DataTools", kRows, sizeof(kRows) / sizeof(kRows[0])};

}  // namespace

void INT_RegisterTools_Data(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRows(tools, count, kTable);
}

const ToolTable& INT_DataToolTable() {
    return kTable;
}

int32_t FM_Data_Dispatcher(int32_t doc) {
    // A missing or non-string name reads as empty and so answers UNKNOWN_FUNCTION with the empty word.
    return MCP_DispatchToolRow(kTable, doc);
}
