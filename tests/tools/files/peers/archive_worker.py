# The archive worker behind the tests' stand-in PowerShell: it does what the back-end's scripts do, with Python's
# zipfile, refusing with the scripts' own code words. REQUEST (JSON text) and announce() are given by the starter;
# output goes back as "OUT <base64>", "ERR <base64>" and "EXIT <code>" lines.
import base64
import binascii
import datetime
import fnmatch
import json
import os
import shutil
import struct
import zipfile

RESERVED = {"CON", "PRN", "AUX", "NUL"} | {f"COM{i}" for i in range(1, 10)} | {f"LPT{i}" for i in range(1, 10)}


class Refusal(Exception):
    pass


def out(text):
    announce("OUT " + base64.b64encode(text.encode("utf-8")).decode())


def err(text):
    announce("ERR " + base64.b64encode(text.encode("utf-8")).decode())


def is_reparse(path):
    return os.path.islink(path)


def read_central_directory(path):
    with open(path, "rb") as f:
        data = f.read()
    tail = data[-65557:]
    eocd = -1
    for i in range(len(tail) - 22, -1, -1):
        if tail[i:i + 4] == b"PK\x05\x06":
            comment = struct.unpack_from("<H", tail, i + 20)[0]
            if i + 22 + comment == len(tail):
                eocd = i
                break
    if eocd < 0:
        raise Refusal("EOCD_NOT_FOUND")
    disk, cd_disk, _, count, size, offset = struct.unpack_from("<HHHHII", tail, eocd + 4)
    if disk or cd_disk:
        raise Refusal("MULTIDISK_ZIP")
    if count == 65535 or size == 0xFFFFFFFF or offset == 0xFFFFFFFF or count > 10000 or offset + size > len(data):
        raise Refusal("ZIP64_OR_LIMIT")
    records, pos = [], offset
    for _ in range(count):
        header = data[pos:pos + 46]
        if len(header) < 46:
            raise Refusal("TRUNCATED_ZIP")
        if struct.unpack_from("<I", header, 0)[0] != 0x02014B50:
            raise Refusal("BAD_CENTRAL_DIRECTORY")
        flags, method = struct.unpack_from("<HH", header, 8)
        crc, csize, usize, nlen, elen, clen = struct.unpack_from("<IIIHHH", header, 16)
        external = struct.unpack_from("<I", header, 38)[0]
        if flags & 1 or method not in (0, 8):
            raise Refusal("UNSUPPORTED_ZIP_ENTRY")
        if csize == 0xFFFFFFFF or usize == 0xFFFFFFFF:
            raise Refusal("ZIP64_UNSUPPORTED")
        raw = data[pos + 46:pos + 46 + nlen]
        name = raw.decode("utf-8") if flags & 0x800 else raw.decode("cp437")
        records.append((name, crc, csize, usize, external))
        pos += 46 + nlen + elen + clen
    if pos != offset + size:
        raise Refusal("CENTRAL_DIRECTORY_SIZE_MISMATCH")
    return records


def plan_entries(archive, records):
    infos = archive.infolist()
    if len(infos) != len(records):
        raise Refusal("ENTRY_COUNT_MISMATCH")
    seen, prefixes, plan, total = {}, set(), [], 0
    for info, (name, crc, csize, usize, external) in zip(infos, records):
        if info.filename != name.replace("\\", "/") and info.filename != name:
            raise Refusal("CENTRAL_ENTRY_MISMATCH")
        rel = name.replace("/", "\\")
        is_dir = rel.endswith("\\")
        rel = rel.rstrip("\\")
        if not rel or rel.startswith("\\") or ":" in rel:
            raise Refusal("UNSAFE_ENTRY_PATH")
        parts = rel.split("\\")
        for part in parts:
            if part in ("", ".", "..") or part.endswith((" ", ".")) or any(c in part for c in '<>"|?*'):
                raise Refusal("UNSAFE_ENTRY_PATH")
            if part.split(".")[0].upper() in RESERVED:
                raise Refusal("RESERVED_ENTRY_NAME")
        unix_type = (external >> 16) & 0xF000
        if external & 0x400 or unix_type not in (0, 0x4000, 0x8000):
            raise Refusal("NONREGULAR_ENTRY")
        key = rel.lower()
        for k in range(1, len(parts)):
            prefix = "\\".join(parts[:k]).lower()
            if seen.get(prefix) is False:
                raise Refusal("ENTRY_PREFIX_COLLISION")
            prefixes.add(prefix)
        if key in seen or (not is_dir and key in prefixes):
            raise Refusal("DUPLICATE_ENTRY")
        seen[key] = is_dir
        if not is_dir:
            if usize > 1073741824:
                raise Refusal("ENTRY_SIZE_LIMIT")
            total += usize
            if total > 4294967296:
                raise Refusal("TOTAL_SIZE_LIMIT")
            if usize > 10485760 and (csize == 0 or usize / max(1, csize) > 10000):
                raise Refusal("COMPRESSION_RATIO_LIMIT")
        plan.append((info, parts, is_dir, usize, crc))
    return plan


def extract(req):
    zip_path, dest, stage = req["zipPath_unix"], req["dest_unix"], req["stage_unix"]
    overwrite = req["overwrite"] == "$true"
    if not os.path.isfile(zip_path):
        raise Refusal("ZIP_NOT_FOUND")
    if os.path.isfile(dest):
        raise Refusal("DESTINATION_IS_FILE")
    parent = os.path.dirname(dest.rstrip("/"))
    if not parent:
        raise Refusal("BAD_DESTINATION")
    if os.path.lexists(stage):
        raise Refusal("STAGE_EXISTS")
    parent_created = False
    try:
        records = read_central_directory(zip_path)
        with zipfile.ZipFile(zip_path) as archive:
            plan = plan_entries(archive, records)
            if os.path.isdir(dest):
                for root, dirs, files in os.walk(dest):
                    if is_reparse(root) or any(is_reparse(os.path.join(root, n)) for n in dirs + files):
                        raise Refusal("DEST_REPARSE")
            for info, parts, is_dir, _, _ in plan:
                target = os.path.join(dest, *parts)
                if is_dir and os.path.isfile(target):
                    raise Refusal("PATH_TYPE_COLLISION")
                if not is_dir and not overwrite and os.path.exists(target):
                    raise Refusal("DEST_COLLISION")
            if not os.path.isdir(parent):
                os.makedirs(parent)
                parent_created = True
            if os.path.isdir(dest):
                shutil.copytree(dest, stage, symlinks=True)
            else:
                os.mkdir(stage)
            stage_root = os.path.realpath(stage) + os.sep
            for info, parts, is_dir, length, crc in plan:
                target = os.path.realpath(os.path.join(stage, *parts))
                if not target.startswith(stage_root):
                    raise Refusal("ENTRY_ESCAPE")
                if is_dir:
                    os.makedirs(target, exist_ok=True)
                    continue
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with archive.open(info) as src, open(target, "wb") as dst:
                    try:
                        data = src.read(length + 1)
                    except zipfile.BadZipFile:
                        raise Refusal("CRC_MISMATCH")
                    if len(data) != length:
                        raise Refusal("ENTRY_LENGTH_MISMATCH")
                    dst.write(data)
                if binascii.crc32(data) != crc:
                    raise Refusal("CRC_MISMATCH")
    except Exception:
        shutil.rmtree(stage, ignore_errors=True)
        if parent_created:
            try:
                os.rmdir(parent)
            except OSError:
                pass
        raise


def create(req):
    source, zip_path, stage = req["source_unix"], req["zipPath_unix"], req["stage_unix"]
    overwrite, include_top = req["overwrite"] == "$true", req["includeTop"] == "$true"
    level = {"Optimal": zipfile.ZIP_DEFLATED, "Fastest": zipfile.ZIP_DEFLATED, "NoCompression": zipfile.ZIP_STORED}
    method = level[req["level"]]
    is_file, is_dir = os.path.isfile(source), os.path.isdir(source)
    if not is_file and not is_dir:
        raise Refusal("SOURCE_NOT_FOUND")
    if source.rstrip("/").lower() == zip_path.lower():
        raise Refusal("SOURCE_EQUALS_DESTINATION")
    if os.path.isdir(zip_path):
        raise Refusal("DESTINATION_IS_DIRECTORY")
    parent = os.path.dirname(zip_path)
    if not parent or not os.path.isdir(parent):
        raise Refusal("DESTINATION_PARENT_NOT_FOUND")
    if is_reparse(parent):
        raise Refusal("DESTINATION_PARENT_REPARSE")
    if is_reparse(source):
        raise Refusal("SOURCE_REPARSE")
    root = source.rstrip("/")
    if is_dir:
        if zip_path.lower().startswith(root.lower() + "/"):
            raise Refusal("DESTINATION_INSIDE_SOURCE")
        for walk_root, dirs, files in os.walk(root):
            if any(is_reparse(os.path.join(walk_root, n)) for n in dirs + files):
                raise Refusal("SOURCE_REPARSE")
    if os.path.isfile(zip_path) and not overwrite:
        raise Refusal("DEST_EXISTS")
    if os.path.lexists(stage):
        raise Refusal("STAGE_EXISTS")
    with zipfile.ZipFile(stage, "x", compression=method) as archive:
        if is_dir:
            prefix = os.path.basename(root) + "/" if include_top else ""
            if include_top:
                archive.writestr(zipfile.ZipInfo(prefix), b"")
            stack = [root]
            while stack:
                folder = stack.pop()
                for name in os.listdir(folder):
                    full = os.path.join(folder, name)
                    rel = os.path.relpath(full, root).replace(os.sep, "/")
                    if os.path.isdir(full):
                        archive.writestr(zipfile.ZipInfo(prefix + rel + "/"), b"")
                        stack.append(full)
                    else:
                        archive.write(full, prefix + rel)
        else:
            archive.write(source, os.path.basename(source))
    if os.path.getsize(stage) == 0:
        raise Refusal("EMPTY_ARCHIVE")
    zipfile.ZipFile(stage).close()


def matches(name, pattern):
    return fnmatch.fnmatchcase(name.lower(), pattern.lower())


def listing(req):
    include, exclude = req["include"], req["exclude"]
    include_files, include_dirs = int(req["includeFiles"]), int(req["includeDirs"])
    limit = int(req["maxEntries"])
    includes = [p.strip() for p in include.replace(",", ";").split(";")]
    excludes = [p.strip() for p in exclude.replace(",", ";").split(";") if p.strip()]
    entries, truncated = [], 0
    with zipfile.ZipFile(req["zipPath_unix"]) as archive:
        for info in archive.infolist():
            is_dir = info.filename.endswith(("/", "\\"))
            if (is_dir and not include_dirs) or (not is_dir and not include_files):
                continue
            if include and include.strip() != "*" and not any(matches(info.filename, p) for p in includes):
                continue
            if any(matches(info.filename, p) for p in excludes):
                continue
            try:
                when = datetime.datetime(*info.date_time)
            except ValueError:
                when = datetime.datetime(1980, 1, 1)  # an unset stamp reads as the format's first day
            stamp = when.astimezone().isoformat(timespec="microseconds")
            entries.append({"path": info.filename, "size": info.file_size, "compressed_size": info.compress_size,
                            "is_directory": is_dir, "last_write_time": stamp})
            if len(entries) >= limit:
                truncated = 1
                break
    result = {"status": "ok", "zip_path": req["zipPath"], "include_glob": include, "exclude_glob": exclude,
              "include_files": include_files, "include_dirs": include_dirs, "truncated": truncated,
              "reason": "max_entries" if truncated else "", "total": len(entries), "entries": entries}
    out(json.dumps(result, ensure_ascii=False, separators=(",", ":")))


def main():
    req = json.loads(REQUEST)
    try:
        {"extract": extract, "create": create, "list": listing}[req["op"]](req)
    except Refusal as refusal:
        err(str(refusal) + "\n")
        announce("EXIT 1")
        return
    except (OSError, zipfile.BadZipFile, UnicodeDecodeError, KeyError) as failure:
        err(f"{type(failure).__name__}: {failure}\n")
        announce("EXIT 1")
        return
    announce("EXIT 0")


main()
