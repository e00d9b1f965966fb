// The archive back-end's scripts. Each begins with the common prologue (stop at the first error, no progress
// output, an error ends the script with its message on the error output and exit code 1), then the values as
// assignments of Base64 literals, then the fixed body.
#include "tools/files/archive_scripts.h"

#include <cstdint>

#include "tools/files/archive.h"

namespace {

const wchar_t kPrologue[] =
    LR"PS($ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false
trap { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }
Add-Type -AssemblyName System.IO.Compression
Add-Type -AssemblyName System.IO.Compression.FileSystem
)PS";

// Copies an entry while computing its CRC-32; more bytes than expected, or fewer, is a failure.
const wchar_t kCrcClass[] =
    LR"PS(Add-Type -TypeDefinition @'
using System;
using System.IO;
public static class McpArchiveCrc32 {
    static readonly uint[] Table = MakeTable();
    static uint[] MakeTable() {
        uint[] t = new uint[256];
        for (uint n = 0; n < 256; n++) {
            uint c = n;
            for (int k = 0; k < 8; k++) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }
    public static uint Copy(Stream input, Stream output, long expected) {
        byte[] buffer = new byte[81920];
        uint crc = 0xFFFFFFFFu;
        long total = 0;
        int read;
        while ((read = input.Read(buffer, 0, buffer.Length)) > 0) {
            total += read;
            if (total > expected) throw new InvalidDataException("ENTRY_LENGTH_MISMATCH");
            for (int i = 0; i < read; i++) crc = Table[(crc ^ buffer[i]) & 0xFF] ^ (crc >> 8);
            output.Write(buffer, 0, read);
        }
        if (total != expected) throw new InvalidDataException("ENTRY_LENGTH_MISMATCH");
        return crc ^ 0xFFFFFFFFu;
    }
}
'@
)PS";

const wchar_t kExtractBody[] =
    LR"PS($zipPath = [IO.Path]::GetFullPath($zipPath)
$dest = [IO.Path]::GetFullPath($dest)
$stage = [IO.Path]::GetFullPath($stage)
if (-not [IO.File]::Exists($zipPath)) { throw 'ZIP_NOT_FOUND' }
if ([IO.File]::Exists($dest)) { throw 'DESTINATION_IS_FILE' }
$destParent = [IO.Path]::GetDirectoryName($dest)
if ([string]::IsNullOrEmpty($destParent)) { throw 'BAD_DESTINATION' }
if ([IO.File]::Exists($stage) -or [IO.Directory]::Exists($stage)) { throw 'STAGE_EXISTS' }
function U16([byte[]]$b, [int]$i) { return [int]$b[$i] -bor ([int]$b[$i + 1] -shl 8) }
function U32([byte[]]$b, [int]$i) { return [BitConverter]::ToUInt32($b, $i) }
function ReadExact($fs, [long]$at, [int]$count) {
    $buf = New-Object byte[] $count
    $fs.Position = $at
    $got = 0
    while ($got -lt $count) {
        $n = $fs.Read($buf, $got, $count - $got)
        if ($n -le 0) { throw 'TRUNCATED_ZIP' }
        $got += $n
    }
    return ,$buf
}
$parentCreated = $false
$reserved = @('CON','PRN','AUX','NUL','COM1','COM2','COM3','COM4','COM5','COM6','COM7','COM8','COM9',
    'LPT1','LPT2','LPT3','LPT4','LPT5','LPT6','LPT7','LPT8','LPT9')
try {
    $records = New-Object System.Collections.ArrayList
    $fs = [IO.File]::Open($zipPath, [IO.FileMode]::Open, [IO.FileAccess]::Read, [IO.FileShare]::Read)
    try {
        $tailLen = [int][Math]::Min([long]65557, $fs.Length)
        if ($tailLen -lt 22) { throw 'EOCD_NOT_FOUND' }
        $tail = ReadExact $fs ($fs.Length - $tailLen) $tailLen
        $eocd = -1
        for ($i = $tailLen - 22; $i -ge 0; $i--) {
            if ((U32 $tail $i) -eq 0x06054b50 -and ($i + 22 + (U16 $tail ($i + 20))) -eq $tailLen) { $eocd = $i; break }
        }
        if ($eocd -lt 0) { throw 'EOCD_NOT_FOUND' }
        if ((U16 $tail ($eocd + 4)) -ne 0 -or (U16 $tail ($eocd + 6)) -ne 0) { throw 'MULTIDISK_ZIP' }
        $count = U16 $tail ($eocd + 10)
        $cdSize = [long](U32 $tail ($eocd + 12))
        $cdOffset = [long](U32 $tail ($eocd + 16))
        if ($count -eq 65535 -or $cdSize -eq 0xFFFFFFFFL -or $cdOffset -eq 0xFFFFFFFFL -or $count -gt 10000 -or
            ($cdOffset + $cdSize) -gt $fs.Length) { throw 'ZIP64_OR_LIMIT' }
        $pos = $cdOffset
        $utf8 = New-Object System.Text.UTF8Encoding $false, $true
        $cp437 = [Text.Encoding]::GetEncoding(437)
        for ($n = 0; $n -lt $count; $n++) {
            $h = ReadExact $fs $pos 46
            if ((U32 $h 0) -ne 0x02014b50) { throw 'BAD_CENTRAL_DIRECTORY' }
            $flags = U16 $h 8
            $method = U16 $h 10
            $crc = U32 $h 16
            $csize = [long](U32 $h 20)
            $usize = [long](U32 $h 24)
            $nameLen = U16 $h 28
            $extraLen = U16 $h 30
            $commentLen = U16 $h 32
            $external = U32 $h 38
            if (($flags -band 1) -ne 0 -or ($method -ne 0 -and $method -ne 8)) { throw 'UNSUPPORTED_ZIP_ENTRY' }
            if ($csize -eq 0xFFFFFFFFL -or $usize -eq 0xFFFFFFFFL) { throw 'ZIP64_UNSUPPORTED' }
            $nameBytes = ReadExact $fs ($pos + 46) $nameLen
            if (($flags -band 0x800) -ne 0) { $name = $utf8.GetString($nameBytes) } else { $name = $cp437.GetString($nameBytes) }
            [void]$records.Add(@{ Name = $name; Crc = $crc; CSize = $csize; USize = $usize; External = $external })
            $pos = $pos + 46 + $nameLen + $extraLen + $commentLen
        }
        if ($pos -ne ($cdOffset + $cdSize)) { throw 'CENTRAL_DIRECTORY_SIZE_MISMATCH' }
    } finally { $fs.Dispose() }

    $archive = [IO.Compression.ZipFile]::OpenRead($zipPath)
    try {
        if ($archive.Entries.Count -ne $records.Count) { throw 'ENTRY_COUNT_MISMATCH' }
        $seen = New-Object 'System.Collections.Generic.Dictionary[string,bool]' ([StringComparer]::OrdinalIgnoreCase)
        $prefixes = New-Object 'System.Collections.Generic.HashSet[string]' ([StringComparer]::OrdinalIgnoreCase)
        $plan = New-Object System.Collections.ArrayList
        $total = [long]0
        for ($n = 0; $n -lt $records.Count; $n++) {
            $entry = $archive.Entries[$n]
            $rec = $records[$n]
            if (-not [string]::Equals($entry.FullName, $rec.Name, [StringComparison]::Ordinal) -or
                $entry.Length -ne $rec.USize -or $entry.CompressedLength -ne $rec.CSize) { throw 'CENTRAL_ENTRY_MISMATCH' }
            $rel = $entry.FullName.Replace('/', '\')
            $isDir = $rel.EndsWith('\')
            $rel = $rel.TrimEnd('\')
            if ($rel.Length -eq 0 -or [IO.Path]::IsPathRooted($rel) -or $rel.StartsWith('\') -or $rel.Contains(':')) { throw 'UNSAFE_ENTRY_PATH' }
            $parts = $rel.Split('\')
            foreach ($part in $parts) {
                if ($part.Length -eq 0 -or $part -eq '.' -or $part -eq '..' -or $part.EndsWith(' ') -or $part.EndsWith('.') -or
                    $part.IndexOfAny([char[]]'<>"|?*') -ge 0) { throw 'UNSAFE_ENTRY_PATH' }
                $stem = $part.Split('.')[0].ToUpperInvariant()
                if ($reserved -contains $stem) { throw 'RESERVED_ENTRY_NAME' }
            }
            $attrs = [uint32]$rec.External
            $unixType = ($attrs -shr 16) -band 0xF000
            if (($attrs -band 0x400) -ne 0 -or ($unixType -ne 0 -and $unixType -ne 0x4000 -and $unixType -ne 0x8000)) { throw 'NONREGULAR_ENTRY' }
            $rel = [string]::Join('\', $parts)
            for ($k = 1; $k -lt $parts.Length; $k++) {
                $prefix = [string]::Join('\', $parts, 0, $k)
                if ($seen.ContainsKey($prefix) -and -not $seen[$prefix]) { throw 'ENTRY_PREFIX_COLLISION' }
                [void]$prefixes.Add($prefix)
            }
            if ($seen.ContainsKey($rel) -or (-not $isDir -and $prefixes.Contains($rel))) { throw 'DUPLICATE_ENTRY' }
            $seen[$rel] = $isDir
            if (-not $isDir) {
                if ($entry.Length -lt 0 -or $entry.Length -gt 1073741824) { throw 'ENTRY_SIZE_LIMIT' }
                $total += $entry.Length
                if ($total -gt 4294967296) { throw 'TOTAL_SIZE_LIMIT' }
                if ($entry.Length -gt 10485760 -and ($entry.CompressedLength -eq 0 -or
                    ($entry.Length / [Math]::Max([long]1, $entry.CompressedLength)) -gt 10000)) { throw 'COMPRESSION_RATIO_LIMIT' }
            }
            [void]$plan.Add(@{ Entry = $entry; Rel = $rel; IsDir = $isDir; Length = $entry.Length; Crc = $rec.Crc })
        }
        if ([IO.Directory]::Exists($dest)) {
            $item = Get-Item -LiteralPath $dest -Force
            if (($item.Attributes -band [IO.FileAttributes]::ReparsePoint) -ne 0) { throw 'DEST_REPARSE' }
            foreach ($item in (Get-ChildItem -LiteralPath $dest -Recurse -Force -Attributes ReparsePoint)) { throw 'DEST_REPARSE' }
        }
        foreach ($p in $plan) {
            $target = Join-Path $dest $p.Rel
            if ($p.IsDir -and [IO.File]::Exists($target)) { throw 'PATH_TYPE_COLLISION' }
            if (-not $p.IsDir -and -not $overwrite -and ([IO.File]::Exists($target) -or [IO.Directory]::Exists($target))) { throw 'DEST_COLLISION' }
        }
        if (-not [IO.Directory]::Exists($destParent)) {
            [void][IO.Directory]::CreateDirectory($destParent)
            $parentCreated = $true
        }
        [void][IO.Directory]::CreateDirectory($stage)
        if ([IO.Directory]::Exists($dest)) {
            foreach ($top in (Get-ChildItem -LiteralPath $dest -Force)) { Copy-Item -LiteralPath $top.FullName -Destination $stage -Recurse -Force }
        }
        $stageRoot = $stage.TrimEnd('\') + '\'
        foreach ($p in $plan) {
            $target = [IO.Path]::GetFullPath((Join-Path $stage $p.Rel))
            if (-not $target.StartsWith($stageRoot, [StringComparison]::OrdinalIgnoreCase)) { throw 'ENTRY_ESCAPE' }
            if ($p.IsDir) { [void][IO.Directory]::CreateDirectory($target); continue }
            [void][IO.Directory]::CreateDirectory([IO.Path]::GetDirectoryName($target))
            $in = $p.Entry.Open()
            try {
                $out = New-Object IO.FileStream($target, [IO.FileMode]::Create, [IO.FileAccess]::Write, [IO.FileShare]::None)
                try { $crc = [McpArchiveCrc32]::Copy($in, $out, $p.Length) } finally { $out.Dispose() }
            } finally { $in.Dispose() }
            if ($crc -ne $p.Crc) { throw 'CRC_MISMATCH' }
        }
    } finally { $archive.Dispose() }
} catch {
    if ([IO.Directory]::Exists($stage)) { Remove-Item -LiteralPath $stage -Recurse -Force -ErrorAction SilentlyContinue }
    if ($parentCreated) { try { [IO.Directory]::Delete($destParent, $false) } catch { } }
    throw
}
)PS";

const wchar_t kCreateBody[] =
    LR"PS($source = [IO.Path]::GetFullPath($source)
$zipPath = [IO.Path]::GetFullPath($zipPath)
$isFile = [IO.File]::Exists($source)
$isDir = [IO.Directory]::Exists($source)
if (-not $isFile -and -not $isDir) { throw 'SOURCE_NOT_FOUND' }
if ([string]::Equals($source.TrimEnd('\'), $zipPath, [StringComparison]::OrdinalIgnoreCase)) { throw 'SOURCE_EQUALS_DESTINATION' }
if ([IO.Directory]::Exists($zipPath)) { throw 'DESTINATION_IS_DIRECTORY' }
$zipParent = [IO.Path]::GetDirectoryName($zipPath)
if ([string]::IsNullOrEmpty($zipParent) -or -not [IO.Directory]::Exists($zipParent)) { throw 'DESTINATION_PARENT_NOT_FOUND' }
if (((Get-Item -LiteralPath $zipParent -Force).Attributes -band [IO.FileAttributes]::ReparsePoint) -ne 0) { throw 'DESTINATION_PARENT_REPARSE' }
if (((Get-Item -LiteralPath $source -Force).Attributes -band [IO.FileAttributes]::ReparsePoint) -ne 0) { throw 'SOURCE_REPARSE' }
$root = $source.TrimEnd('\')
if ($isDir) {
    if ($zipPath.StartsWith($root + '\', [StringComparison]::OrdinalIgnoreCase)) { throw 'DESTINATION_INSIDE_SOURCE' }
    $walk = New-Object System.Collections.Stack
    $walk.Push($root)
    while ($walk.Count -gt 0) {
        foreach ($item in (Get-ChildItem -LiteralPath $walk.Pop() -Force)) {
            if (($item.Attributes -band [IO.FileAttributes]::ReparsePoint) -ne 0) { throw 'SOURCE_REPARSE' }
            if ($item.PSIsContainer) { $walk.Push($item.FullName) }
        }
    }
}
if ([IO.File]::Exists($zipPath) -and -not $overwrite) { throw 'DEST_EXISTS' }
if ([IO.File]::Exists($stage) -or [IO.Directory]::Exists($stage)) { throw 'STAGE_EXISTS' }
$compression = [IO.Compression.CompressionLevel]::$level
$file = New-Object IO.FileStream($stage, [IO.FileMode]::CreateNew, [IO.FileAccess]::ReadWrite, [IO.FileShare]::None)
try {
    $zip = New-Object IO.Compression.ZipArchive($file, [IO.Compression.ZipArchiveMode]::Create, $true)
    try {
        if ($isDir) {
            $prefix = ''
            if ($includeTop) {
                $prefix = [IO.Path]::GetFileName($root) + '/'
                [void]$zip.CreateEntry($prefix)
            }
            $walk = New-Object System.Collections.Stack
            $walk.Push($root)
            while ($walk.Count -gt 0) {
                foreach ($item in (Get-ChildItem -LiteralPath $walk.Pop() -Force)) {
                    if (($item.Attributes -band [IO.FileAttributes]::ReparsePoint) -ne 0) { throw 'SOURCE_REPARSE' }
                    $name = $item.FullName.Substring($root.Length).TrimStart('\').Replace('\', '/')
                    if ($item.PSIsContainer) {
                        [void]$zip.CreateEntry($prefix + $name + '/')
                        $walk.Push($item.FullName)
                    } else {
                        [void][IO.Compression.ZipFileExtensions]::CreateEntryFromFile($zip, $item.FullName, $prefix + $name, $compression)
                    }
                }
            }
        } else {
            [void][IO.Compression.ZipFileExtensions]::CreateEntryFromFile($zip, $source, [IO.Path]::GetFileName($source), $compression)
        }
    } finally { $zip.Dispose() }
} finally { $file.Dispose() }
if (-not [IO.File]::Exists($stage) -or (New-Object IO.FileInfo($stage)).Length -eq 0) { throw 'EMPTY_ARCHIVE' }
([IO.Compression.ZipFile]::OpenRead($stage)).Dispose()
)PS";

const wchar_t kListBody[] =
    LR"PS($zip = [IO.Compression.ZipFile]::OpenRead($zipPath)
try {
    $entries = New-Object System.Collections.ArrayList
    $truncated = 0
    $includes = @($include.Split(';,') | ForEach-Object { $_.Trim() })
    $excludes = @($exclude.Split(';,') | ForEach-Object { $_.Trim() } | Where-Object { $_.Length -gt 0 })
    foreach ($e in $zip.Entries) {
        $isDir = $e.FullName.EndsWith('/') -or $e.FullName.EndsWith('\')
        if ($isDir -and $includeDirs -eq 0) { continue }
        if (-not $isDir -and $includeFiles -eq 0) { continue }
        if ($include.Length -gt 0 -and $include.Trim() -ne '*') {
            $hit = $false
            foreach ($p in $includes) { if ($e.FullName -like $p) { $hit = $true; break } }
            if (-not $hit) { continue }
        }
        $skip = $false
        foreach ($p in $excludes) { if ($e.FullName -like $p) { $skip = $true; break } }
        if ($skip) { continue }
        [void]$entries.Add([ordered]@{ path = $e.FullName; size = [long]$e.Length; compressed_size = [long]$e.CompressedLength;
            is_directory = $isDir; last_write_time = $e.LastWriteTime.ToString('o') })
        if ($entries.Count -ge $maxEntries) { $truncated = 1; break }
    }
    $reason = ''
    if ($truncated -eq 1) { $reason = 'max_entries' }
    $result = [ordered]@{ status = 'ok'; zip_path = $zipPath; include_glob = $include; exclude_glob = $exclude;
        include_files = $includeFiles; include_dirs = $includeDirs; truncated = $truncated; reason = $reason;
        total = $entries.Count; entries = @($entries) }
    [Console]::Out.Write((ConvertTo-Json -InputObject $result -Depth 3 -Compress))
} finally { $zip.Dispose() }
)PS";

std::wstring INT_Archive_Assign(const wchar_t* name, const std::wstring& value) {
    return std::wstring(L"$") + name + L" = " + INT_Archive_PsTextLiteral(value) + L"\n";
}

std::wstring INT_Archive_Flag(const wchar_t* name, bool value) {
    return std::wstring(L"$") + name + (value ? L" = $true\n" : L" = $false\n");
}

}  // namespace

std::wstring INT_Archive_ExtractScript(const std::wstring& zipPath,
                                       const std::wstring& dest,
                                       const std::wstring& stage,
                                       bool overwrite) {
    return std::wstring(kPrologue) + kCrcClass + INT_Archive_Assign(L"zipPath", zipPath) +
           INT_Archive_Assign(L"dest", dest) + INT_Archive_Assign(L"stage", stage) +
           INT_Archive_Flag(L"overwrite", overwrite) + kExtractBody;
}

std::wstring INT_Archive_CreateScript(const std::wstring& source,
                                      const std::wstring& zipPath,
                                      const std::wstring& stage,
                                      bool overwrite,
                                      bool includeTopFolder,
                                      const std::wstring& level) {
    const wchar_t* levelName = level == L"FASTEST"         ? L"Fastest"
                               : level == L"NOCOMPRESSION" ? L"NoCompression"
                                                           : L"Optimal";
    return std::wstring(kPrologue) + INT_Archive_Assign(L"source", source) + INT_Archive_Assign(L"zipPath", zipPath) +
           INT_Archive_Assign(L"stage", stage) + INT_Archive_Flag(L"overwrite", overwrite) +
           INT_Archive_Flag(L"includeTop", includeTopFolder) + L"$level = '" + levelName + L"'\n" + kCreateBody;
}

std::wstring INT_Archive_ListScript(const std::wstring& zipPath,
                                    const std::wstring& includeGlob,
                                    const std::wstring& excludeGlob,
                                    bool includeFiles,
                                    bool includeDirs,
                                    int32_t maxEntries) {
    return std::wstring(kPrologue) + INT_Archive_Assign(L"zipPath", zipPath) +
           INT_Archive_Assign(L"include", includeGlob) + INT_Archive_Assign(L"exclude", excludeGlob) +
           L"$includeFiles = " + (includeFiles ? L"1" : L"0") + L"\n$includeDirs = " + (includeDirs ? L"1" : L"0") +
           L"\n$maxEntries = " + std::to_wstring(maxEntries) + L"\n" + kListBody;
}
