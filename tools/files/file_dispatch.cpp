#include "tools/files/file_tools.h"

#include "json/args.h"
#include "tools/files/file_common.h"
#include "tools/files/search_in_files.h"
#include "tools/registry/dispatch.h"

using filetools::kOutputParams;
using filetools::Lower;
using filetools::Trim;

namespace {

constexpr const char* kDispatcherTool = "FileTools::(dispatcher)";

const ToolRow kRows[] = {
    {L"FileTools::GetInfo",
     L"Get File/Directory Info (LLM JSON)",
     L"Retrieves metadata about a file or folder (exists, kind, size, attributes, timestamps). "
     L"Relative paths are resolved against BaseDir. "
     L"Optional: route the JSON payload using output_kind/output_name (or output_memory_key/output_file_path) "
     L"and overwrite.",
     &FM_File_GetInfo,
     {{L"path", L"string", 1,
       L"The full path of the file or directory. Relative paths are resolved against the 'BaseDir' permanent "
       L"memory key."},
      kOutputParams[0],
      kOutputParams[1],
      kOutputParams[2],
      kOutputParams[3],
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite control for file/memory "
       L"outputs. Default: true."}}},
    {L"FileTools::GetLines",
     L"Get File Lines",
     L"Reads a range of lines (1-based) from a text file. Supports negative start_line to count from the end. "
     L"Auto-detects ANSI/UTF-8/UTF-16LE/UTF-16BE and returns structured JSON (lines[] + file meta).",
     &FM_File_GetLines,
     {{L"file_path", L"string", 0,
       L"File path (relative or absolute). Also accepts path-object {input|abs} in some clients. Synonym: "
       L"path."},
      {L"path", L"string", 0, L"Optional synonym for file_path."},
      {L"start_line", L"integer", 0,
       L"Start line (1-based). Negative values count from end (-1=last line). Default: 1."},
      {L"from_line", L"integer", 0, L"Optional alias for start_line."},
      {L"line_count", L"integer", 0, L"Number of lines to return. Default: 10. Use 0 to return no lines (meta only)."},
      {L"end_line", L"integer", 0, L"End line (1-based, inclusive). Overrides line_count when provided."},
      {L"include_meta", L"string", 0,
       L"Include file meta (encoding, line endings, byte length) in the JSON result. Default: true."}}},
    {L"FileTools::FindText",
     L"Find Text in File (LLM JSON)",
     L"[USE FOR: searching text WITHIN a single file] Searches for text (literal or wildcard * ? #) inside a "
     L"file and returns structured JSON matches. Use occurrence=0 to return all matches. Relative paths "
     L"resolve against BaseDir. For searching in memory/text content, use DataTools::FindText instead. "
     L"Optional: store JSON via output_kind/output_name (or output_memory_key/output_file_path).",
     &FM_File_FindText,
     {{L"path", L"string", 0,
       L"The path of the file to search in. Relative paths are resolved against BaseDir. Alias: file_path."},
      {L"file_path", L"string", 0, L"Optional alias for path."},
      {L"text_to_find", L"string", 1, L"The search pattern. Supports wildcards: * (any), ? (single), # (digit)."},
      {L"occurrence", L"integer", 0, L"Optional. Which match to return (1-based). 0 returns ALL matches. Default: 1."},
      {L"start_line", L"integer", 0, L"Optional. 1-based line number to begin searching from. Default: 1."},
      {L"case_sensitive", L"boolean", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If true, literal search is "
       L"case-sensitive. Wildcard search is always case-insensitive."},
      kOutputParams[0],
      kOutputParams[1],
      kOutputParams[2],
      kOutputParams[3],
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite output target if it exists. "
       L"Default: TRUE."}}},
    {L"FileTools::GetDirectoryListing",
     L"Get Directory Listing (LLM JSON)",
     L"Lists entries in a directory as structured JSON. Supports wildcard pattern and basic filters. "
     L"Relative paths resolve against BaseDir. "
     L"Optional: store JSON via output_kind/output_name (or output_memory_key/output_file_path).",
     &FM_File_GetDirectoryListing,
     {{L"path", L"string", 0,
       L"Directory path. Relative paths are resolved against the 'BaseDir' permanent memory key."},
      {L"pattern", L"string", 0, L"Optional wildcard filter (e.g. \"*.txt\"). Default: \"*\""},
      {L"include_files", L"boolean", 0, L"Optional. Include files. Default: true."},
      {L"include_dirs", L"boolean", 0, L"Optional. Include directories. Default: true."},
      {L"include_hidden", L"boolean", 0, L"Optional. Include hidden/system entries. Default: false."},
      {L"max_entries", L"integer", 0, L"Optional. Safety limit for returned entries. Default: 20000."},
      kOutputParams[0],
      kOutputParams[1],
      kOutputParams[2],
      kOutputParams[3],
      {L"overwrite", L"boolean", 0, L"Optional. Boolean overwrite control for file/memory outputs. Default: TRUE."}}},
    {L"FileTools::List",
     L"List Files/Folders",
     L"Enumerates files and folders under a root directory. Supports recursion, glob include/exclude, and "
     L"metadata.",
     &FM_File_List,
     {{L"root_dir", L"string", 0,
       L"Required. Root directory to list. Accepts 'path' as alias for backward compatibility."},
      {L"recursive", L"string", 0,
       L"Optional. Recurse into subdirectories. Accepts: true/false/1/0/'yes'/'no'. Default=true."},
      {L"max_depth", L"integer", 0, L"Optional. Max recursion depth (0=unlimited). Default=0."},
      {L"include_glob", L"string", 0,
       L"Optional. Glob patterns (comma/; separated) matched against relative path. If omitted, include all."},
      {L"exclude_glob", L"string", 0, L"Optional. Exclude glob patterns matched against relative path."},
      {L"include_files", L"string", 0, L"Optional. Include files. Accepts: true/false/1/0/'yes'/'no'. Default=true."},
      {L"include_dirs", L"string", 0,
       L"Optional. Include directories. Accepts: true/false/1/0/'yes'/'no'. Default=true."},
      {L"relative_paths", L"string", 0,
       L"Optional. Return paths relative to root_dir. Accepts: true/false/1/0/'yes'/'no'. Default=true."},
      {L"case_sensitive", L"string", 0,
       L"Optional. Case-sensitive glob matching. Accepts: true/false/1/0/'yes'/'no'. Default=false."},
      {L"with_size", L"string", 0, L"Optional. Include file size. Accepts: true/false/1/0/'yes'/'no'. Default=true."},
      {L"with_times", L"string", 0,
       L"Optional. Include last-write FILETIME as integer. Accepts: true/false/1/0/'yes'/'no'. Default=true."},
      {L"with_attributes", L"string", 0,
       L"Optional. Include dwFileAttributes. Accepts: true/false/1/0/'yes'/'no'. Default=false."},
      {L"max_entries", L"integer", 0, L"Optional. Max returned entries. Default=20000."}}},
    {L"FileTools::ReadFile",
     L"Read File Content",
     L"Reads the entire content of a text file and returns it as text. "
     L"Relative paths are resolved against the 'BaseDir' permanent memory key. "
     L"Optional: route output via output_kind/output_name (or output_memory_key/output_file_path).",
     &FM_File_ReadFile,
     {{L"path", L"string", 0,
       L"The full path of the file to read. Relative paths are resolved against the 'BaseDir' permanent "
       L"memory key. Alias: file_path."},
      {L"file_path", L"string", 0, L"Optional alias for path."},
      {L"encoding", L"string", 0,
       L"Optional source encoding: auto, utf8, utf8bom, utf16le, utf16be, or ansi. Default: auto."},
      kOutputParams[0],
      kOutputParams[1],
      kOutputParams[2],
      kOutputParams[3],
      {L"overwrite", L"boolean", 0, L"Optional. Boolean overwrite control for file/memory outputs. Default: TRUE."}}},
    {L"FileTools::WriteFile",
     L"Write File (LLM JSON)",
     L"Writes text to a file (overwrite or append). Content can come from text, memory key, or a source "
     L"file. Supports strict ANSI, UTF-8, UTF-16LE/BE, BOM preservation, and line ending control. "
     L"Relative paths resolve against BaseDir. Optional: create parent dirs.",
     &FM_File_WriteFile,
     {{L"path", L"string", 0,
       L"Destination file path (path or file_path is required). Relative paths are resolved against BaseDir."},
      {L"file_path", L"string", 0, L"Alias of path."},
      {L"text", L"string|number|boolean", 0,
       L"Optional. Direct text content to write. Accepts a string, number or boolean (written as its text)."},
      {L"source_memory_key", L"string", 0, L"Optional. Memory key to read content from."},
      {L"source_file_path", L"string", 0, L"Optional. Source file path to read content from (then write to path)."},
      {L"encoding", L"string", 0,
       L"Optional. Encoding: utf8, utf8bom, utf16le, utf16be, or ansi. Append preserves an existing file "
       L"when omitted."},
      {L"bom", L"string", 0, L"Optional BOM flag for UTF-8/UTF-16 output. ANSI with bom=true is rejected."},
      {L"line_endings", L"string", 0, L"Optional. 'keep'|'LF'|'CRLF'|'CR'. Default: 'keep'."},
      {L"append", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Append to file instead of overwriting. Default: "
       L"false."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Allow overwrite if file exists. Default: true."},
      {L"create_dirs", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Create parent directories for path. Default: "
       L"false."},
      {L"output_kind", L"string", 0, L"Optional. Store JSON result output kind: 'text'|'memory'|'file'."},
      {L"output_name", L"string", 0, L"Optional. Store JSON result output name/key/path depending on kind."},
      {L"output_memory_key", L"string", 0, L"Optional synonym: store JSON result to memory key."},
      {L"output_file_path", L"string", 0, L"Optional synonym: store JSON result to file path."}}},
    {L"FileTools::AppendToFile",
     L"Append To File",
     L"Appends text to a file (creates the file if missing). Content can come from text, memory key, or a "
     L"source file. Preserves existing ANSI/UTF-8/UTF-16 encoding and BOM, with strict explicit encoding "
     L"validation. Relative paths resolve against BaseDir. Optional: create parent dirs.",
     &FM_File_AppendToFile,
     {{L"path", L"string", 0,
       L"Destination file path (path or file_path is required). Relative paths are resolved against BaseDir."},
      {L"file_path", L"string", 0, L"Alias of path."},
      {L"text", L"string|number|boolean", 0,
       L"Optional. Direct text content to append (a number or boolean is written as its text). If not given, "
       L"use source_memory_key or source_file_path."},
      {L"source_memory_key", L"string", 0, L"Optional. Memory key to read content from."},
      {L"source_file_path", L"string", 0, L"Optional. Source file path to read content from (then append to path)."},
      {L"encoding", L"string", 0,
       L"Optional. utf8, utf8bom, utf16le, utf16be, or ansi. Existing files are auto-detected when omitted."},
      {L"bom", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Write UTF-8 BOM when creating file. Default: "
       L"false."},
      {L"line_endings", L"string", 0, L"Optional. 'keep'|'LF'|'CRLF'|'CR'. Default: 'keep'."},
      {L"create_dirs", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Create parent directories for path. Default: "
       L"false."},
      {L"output_kind", L"string", 0, L"Optional output routing. One of: 'text'|'memory'|'file'|'same'. Default: text."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path), depending on output_kind."},
      {L"output_memory_key", L"string", 0, L"Optional synonym: store JSON result to memory key."},
      {L"output_file_path", L"string", 0, L"Optional synonym: store JSON result to file path."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Allow overwriting existing file. Default: "
       L"false."}}},
    {L"FileTools::Delete",
     L"Delete File or Directory (Safe Mode)",
     L"SAFETY-FIRST delete. Requires target_type='File' or 'Dir'. Use simulate=true to preview. "
     L"to_trash=true (default) for recycle bin. Wildcards require confirm_multiple=true.",
     &FM_File_Delete,
     {{L"path", L"string", 1, L"Target path. Can use wildcards (*,?) for files."},
      {L"target_type", L"string", 1, L"REQUIRED: 'File' or 'Dir'. Safety feature to prevent accidents."},
      {L"simulate", L"string", 0, L"Optional. Default: false. Preview what would be deleted without deleting."},
      {L"to_trash", L"string", 0, L"Optional. Default: true. Move to recycle bin instead of permanent delete."},
      {L"confirm_multiple", L"string", 0, L"Optional. Confirm when pattern matches multiple files."},
      {L"override_limit_to", L"integer", 0, L"Max files to delete (default 10). Set to 0 for unlimited."},
      {L"recursive", L"string", 0, L"Optional. Default: false. Remove directories and their contents."}}},
    {L"FileTools::Move",
     L"Move file or directory",
     L"Moves or renames a file or directory from source_path to destination_path. Supports overwrite and "
     L"optional parent directory creation (create_dirs). Relative paths are resolved against BaseDir. "
     L"Optional output routing is supported.",
     &FM_File_Move,
     {{L"source_path", L"string", 1, L"Required. Source file or directory path (relative allowed)."},
      {L"destination_path", L"string", 1, L"Required. Destination path (relative allowed)."},
      {L"create_dirs", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Create parent directories for "
       L"destination. Default: false."},
      {L"output_kind", L"string", 0, L"Optional output routing kind: text|memory|file|same. Default: text."},
      {L"output_name", L"string", 0, L"Optional output routing name."},
      {L"output_memory_key", L"string", 0, L"Optional. Store output JSON into memory key."},
      {L"output_file_path", L"string", 0, L"Optional. Write output JSON into file path."},
      // One "overwrite" governs the destination and the output alike; this is the text tools/list has shown.
      {L"overwrite", L"string", 0, L"Optional. Overwrite control for output routing. Default: TRUE."}}},
    {L"FileTools::Copy",
     L"Copy File",
     L"Copies a file from source_path to destination_path. Relative paths resolve against BaseDir. Optional: "
     L"create parent directories. Optional: overwrite existing destination.",
     &FM_File_Copy,
     {{L"source_path", L"string", 1, L"Source file path. Relative paths resolve against BaseDir."},
      {L"destination_path", L"string", 1, L"Destination file path. Relative paths resolve against BaseDir."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite existing destination file. "
       L"Default: false."},
      {L"create_dirs", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Create missing parent directories for "
       L"destination. Default: false."},
      {L"output_kind", L"string", 0, L"Optional output routing. One of: 'text'|'memory'|'file'|'same'. Default: text."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path), depending on output_kind."},
      {L"output_memory_key", L"string", 0,
       L"Optional synonym. Sets output_kind='memory' and output_name=<this key>. Must not be combined with "
       L"output_file_path."},
      {L"output_file_path", L"string", 0,
       L"Optional synonym. Sets output_kind='file' and output_name=<this path>. Must not be combined with "
       L"output_memory_key."}}},
    {L"FileTools::CreateDirectory",
     L"Create Directory (LLM JSON)",
     L"Creates a directory. If recursive=true, creates missing parent directories. "
     L"Relative paths resolve against BaseDir. Optional: store JSON via output routing.",
     &FM_File_CreateDirectory,
     {{L"path", L"string", 1, L"Directory path to create. Relative paths resolve against BaseDir."},
      {L"recursive", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Create missing parent directories. "
       L"Default: false."},
      {L"output_kind", L"string", 0, L"Optional output routing. One of: 'text'|'memory'|'file'|'same'. Default: text."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path), depending on output_kind."},
      {L"output_memory_key", L"string", 0,
       L"Optional synonym. Sets output_kind='memory' and output_name=<this key>. Must not be combined with "
       L"output_file_path."},
      {L"output_file_path", L"string", 0,
       L"Optional synonym. Sets output_kind='file' and output_name=<this path>. Must not be combined with "
       L"output_memory_key."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite output target if it exists. "
       L"Default: TRUE."}}},
    {L"FileTools::Compare",
     L"Compare Files",
     L"Compares two files byte-by-byte and returns deterministic comparison details.",
     &FM_File_Compare,
     {{L"path1", L"string", 0, L"Path of the first file to compare. Relative paths are resolved against BaseDir."},
      {L"path2", L"string", 0, L"Path of the second file to compare. Relative paths are resolved against BaseDir."}}},
    {L"FileTools::SearchInFiles",
     L"Search In Files (recursive grep)",
     L"Recursive grep over root_dir with optional include/exclude globs. Supports regex or literal match. Returns "
     L"structured JSON with matches and statistics. Accepts 'path' as alias for 'root_dir'. Regex mode uses the "
     L"DataTools::RegexSearch dialect (not PCRE): matches Unicode characters, case-insensitive unless the pattern "
     L"holds \\c (case_sensitive applies to literal mode only); '|' joins only the single atoms beside it; no "
     L"{n,m}, look-around, \\d or \\w. Regex positions (pos) count UTF-8 bytes.",
     &FM_File_SearchInFiles,
     {{L"root_dir", L"string", 0,
       L"Root directory to search (recursive). Relative paths are resolved against BaseDir. Alias: path"},
      {L"include_glob", L"string", 0,
       L"Optional include glob list (separators: ; , whitespace). Default '*' if empty. Patterns match the "
       L"relative path under root_dir."},
      {L"exclude_glob", L"string", 0,
       L"Optional exclude glob list (separators: ; , whitespace). Patterns match the relative path under "
       L"root_dir."},
      {L"pattern", L"string", 1, L"Search pattern. Interpreted as regex if regex=true, otherwise literal substring."},
      {L"regex", L"boolean", 0,
       L"Optional. If true (default), uses Tallowmere PATSCAN over Unicode characters (positions in UTF-8 bytes). "
       L"If false, uses literal substring over Unicode text."},
      {L"case_sensitive", L"boolean", 0, L"Optional. Literal mode only. Default FALSE."},
      {L"context_lines", L"number", 0, L"Optional. Number of context lines before/after each match. Default 0."},
      {L"max_matches", L"number", 0, L"Optional. Max matches returned (hard capped). Default 200."},
      {L"max_files", L"number", 0, L"Optional. Max files scanned (hard capped). Default 5000."},
      {L"max_file_bytes", L"number", 0, L"Optional. Max file bytes read (skip larger; hard capped). Default 4000000."},
      {L"output_kind", L"string", 0, L"Optional. Output routing: 'same' (default), 'text', 'memory', or 'file'."},
      {L"output_name", L"string", 0, L"Optional. Human-readable name for the output (used by some clients)."},
      {L"output_memory_key", L"string", 0,
       L"Optional. When output_kind='memory', store the result under this key. (Alias accepted: "
       L"target_memory_key.)"},
      {L"output_file_path", L"string", 0,
       L"Optional. When output_kind='file', write the result to this path. Relative paths are resolved against "
       L"BaseDir. (Alias accepted: target_file_path.)"},
      {L"overwrite", L"boolean", 0,
       L"Optional. When output_kind='file', allow overwriting an existing file. Default FALSE."}}},
    {L"FileTools::Zip",
     L"Create ZIP Archive",
     L"Creates a .zip file using a bounded .NET archive worker. Supports file or folder sources. No encryption. "
     L"Works on Windows 10/11.",
     &FM_File_Zip,
     {{L"source_path", L"string", 1, L"Required. Source file or folder path."},
      {L"zip_path", L"string", 0, L"Output zip path. Supply zip_path or destination_zip."},
      {L"destination_zip", L"string", 0, L"Output zip path alias. Supply destination_zip or zip_path."},
      {L"overwrite_zip", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Atomically replaces an existing zip. Default: "
       L"false."},
      {L"include_top_folder", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Include source folder as top-level entry. "
       L"Default: false."},
      {L"timeout_ms", L"integer", 0,
       L"Optional overall operation timeout in ms. Default=25000. 0 selects the worker default."},
      {L"stable_ms", L"integer", 0, L"Optional compatibility setting. Currently unused. Default=700."},
      {L"compression_level", L"string", 0,
       L"Optional. Compression level: Optimal|Fastest|NoCompression. Default: Optimal."},
      {L"output_kind", L"string", 0, L"Optional output routing. One of: 'text'|'memory'|'file'|'same'. Default: text."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path depending on output_kind)."},
      {L"output_memory_key", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='memory' and output_name=<this key>."},
      {L"output_file_path", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='file' and output_name=<this path>."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Alias for overwrite_zip. Overwrites existing "
       L"output file. Default: false."}}},
    {L"FileTools::Unzip",
     L"Extract ZIP Archive",
     L"Extracts a .zip using a bounded .NET archive worker. Validates entries before commit and preserves the prior "
     L"destination on failure. No encryption.",
     &FM_File_Unzip,
     {{L"zip_path", L"string", 1, L"Required. Zip path."},
      {L"dest_folder", L"string", 0, L"Destination folder. Supply dest_folder or destination_path."},
      {L"destination_path", L"string", 0, L"Destination folder alias. Supply destination_path or dest_folder."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Atomically replaces an existing destination. "
       L"Default: false."},
      {L"timeout_ms", L"integer", 0,
       L"Optional overall operation timeout in ms. Default=30000. 0 selects the worker default."},
      {L"stable_ms", L"integer", 0, L"Optional compatibility setting. Currently unused. Default=900."},
      {L"output_kind", L"string", 0, L"Optional output routing. One of: 'text'|'memory'|'file'|'same'. Default: text."},
      {L"output_name", L"string", 0,
       L"Optional output target name (memory key or file path depending on output_kind). Default: output_kind "
       L"target name."},
      {L"output_memory_key", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='memory' and output_name=this key."},
      {L"output_file_path", L"string", 0,
       L"Optional output target (synonym). Sets output_kind='file' and output_name=this path."},
      {L"output_overwrite", L"string", 0,
       L"Optional output routing overwrite flag when output_kind=file. Accepts: true/false/1/0/'yes'/'no'."}}},
    {L"FileTools::FileExists",
     L"Check File Existence",
     L"Checks if a file or directory exists at the specified path. Returns true if found, false otherwise.",
     &FM_File_FileExists,
     {{L"path", L"string", 1,
       L"Path to the file or directory to check. Relative paths are resolved against BaseDir."}}},
    {L"FileTools::ListZipContents",
     L"List zip entries",
     L"Lists entries of a .zip archive. Optional filters for file/dir entries and glob patterns are supported.",
     &FM_File_ListZipContents,
     {{L"zip_path", L"string", 1, L"Required. Source .zip path."},
      {L"include_glob", L"string", 0, L"Optional. Glob filter for included paths. Default='*'."},
      {L"exclude_glob", L"string", 0, L"Optional. Glob filter to exclude matching paths."},
      {L"include_files", L"string", 0, L"Optional. Include files. Accepts true/false/1/0/'yes'/'no'. Default=true."},
      {L"include_dirs", L"string", 0,
       L"Optional. Include directories. Accepts true/false/1/0/'yes'/'no'. Default=true."},
      {L"max_entries", L"integer", 0, L"Optional. Limits returned entries. Default=20000."},
      {L"output_kind", L"string", 0, L"Optional output routing kind: text|memory|file|same."},
      {L"output_name", L"string", 0, L"Optional output name/key."},
      {L"output_memory_key", L"string", 0, L"Optional. When output_kind='memory', store payload in this key."},
      {L"output_file_path", L"string", 0, L"Optional. When output_kind='file', write payload to this path."},
      {L"overwrite", L"string", 0, L"Optional. When output_kind='file', allow overwrite."}}},
    {L"FileTools::ConfigureProtection",
     L"Configure Delete Protection List",
     L"Manage the list of protected paths for FileTools::Delete. View, add, remove, or reset protection "
     L"settings. System folders protected by default.",
     &FM_File_ConfigureProtection,
     {{L"action", L"string", 1, L"Action to perform: list, add, remove, clear, reset_defaults"},
      {L"path", L"string", 0, L"Path to add or remove (required for add/remove actions)"}}},
};

const ToolTable kTable{"FileTools", kRows, sizeof(kRows) / sizeof(kRows[0])};

// Older function names that callers still send for GetDirectoryListing; they have no rows of their own.
const char* const kListingAliases[] = {"directorylist", "listdirectory", "dirlist"};

// The function word a row is looked up by: the alias resolved to "getdirectorylisting".
std::string RowWord(const std::string& function) {
    for (const char* alias : kListingAliases) {
        if (function == alias)
            return "getdirectorylisting";
    }
    return function;
}

// The second "::"-separated field, or the whole name when that field is empty.
std::string FunctionPart(const std::string& lowerName) {
    const size_t sep = lowerName.find("::");
    if (sep == std::string::npos)
        return lowerName;
    const size_t start = sep + 2;
    const size_t next = lowerName.find("::", start);
    const std::string field = lowerName.substr(start, next == std::string::npos ? std::string::npos : next - start);
    return field.empty() ? lowerName : field;
}

}  // namespace

void INT_RegisterTools_File(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRows(tools, count, kTable);
}

const ToolTable& INT_FileToolTable() {
    return kTable;
}

int32_t FM_File_Dispatcher(int32_t doc) {
    std::string name;
    int32_t status = 0;
    if (JSON_ReadArgString(doc, "params.name", name, 3, 1, 0, 0, 0, 1, ",", &status) == 0 || Trim(name).empty())
        return filetools::ToolError(kDispatcherTool, "MISSING_NAME", "Missing params.name.");
    const std::string function = FunctionPart(Lower(Trim(name)));
    const ToolRow* row = MCP_FindToolRow(kTable, RowWord(function));
    if (row != nullptr)
        return row->handler(doc);
    const std::string hint = INT_FindClosestToolInCategory("FileTools", function);
    return filetools::ToolError(kDispatcherTool, "UNKNOWN_FUNCTION",
                                "FileTools function not found: " + function + hint);
}
