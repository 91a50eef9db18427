#!/usr/bin/env python3
"""Makes the ZIP archives the ZipArchive tests read: real archives written by Info-ZIP `zip` and by
Python's zipfile, damaged copies of them, and deflate bombs. Run it from anywhere once; the archives
are committed beside it, so the tests need neither tool. Needs Info-ZIP zip 3.0 on PATH."""

import os
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1 << 20

# What the tests expect the entries to hold (ZipArchiveTest.cpp spells the same bytes).
SCRIPT = b"puts 'hello'\r\n" * 50
TEXT = b"plain text\n"
TIME = (2024, 5, 17, 12, 30, 0)


def out(name):
    return os.path.join(HERE, name)


def write(name, data):
    with open(out(name), "wb") as f:
        f.write(data)


def read(name):
    with open(out(name), "rb") as f:
        return f.read()


def info_zip(name, args, files, stdout=False, stdin=None):
    """Runs Info-ZIP zip over a fresh folder holding `files` (relative path -> bytes)."""
    with tempfile.TemporaryDirectory() as work:
        for path, data in files.items():
            full = os.path.join(work, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        for root, dirs, names in os.walk(work):
            for entry in dirs + names:
                os.utime(os.path.join(root, entry), (1715949000, 1715949000))
        if stdout:
            # Written to a pipe, zip cannot seek back: sizes and CRC follow each entry's data in a
            # data descriptor.
            data = subprocess.run(["zip", "-q", "-X"] + args, cwd=work, check=True, input=stdin,
                                  stdout=subprocess.PIPE).stdout
            write(name, data)
        else:
            target = os.path.join(work, "out.zip")
            subprocess.run(["zip", "-q", "-X", target] + args, cwd=work, check=True)
            shutil.copyfile(target, out(name))


def py_zip(name, entries, compression=zipfile.ZIP_DEFLATED, force_zip64=False):
    """Writes `entries` ((ZipInfo or name, bytes) in order) with zipfile."""
    with zipfile.ZipFile(out(name), "w", compression) as z:
        for entry, data in entries:
            info = entry if isinstance(entry, zipfile.ZipInfo) else zipfile.ZipInfo(entry, TIME)
            info.compress_type = compression
            if force_zip64:
                with z.open(info, "w", force_zip64=True) as f:
                    f.write(data)
            else:
                z.writestr(info, data)


def headers(data):
    """Offsets of the local headers and the central directory entries, in order."""
    local = []
    central = []
    pos = 0
    while True:
        at = data.find(b"PK\x03\x04", pos)
        if at < 0:
            break
        local.append(at)
        pos = at + 4
    pos = 0
    while True:
        at = data.find(b"PK\x01\x02", pos)
        if at < 0:
            break
        central.append(at)
        pos = at + 4
    return local, central


def patch(data, at, fmt, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, at, value)
    return bytes(data)


def replace_name(data, old, new):
    assert len(old) == len(new) and data.count(old) == 2
    return data.replace(old, new)


def main():
    # Info-ZIP: deflated, stored, with folder entries, and streamed to a pipe.
    info_zip("deflated.zip", ["-9", "a.rb", "b.txt"], {"a.rb": SCRIPT, "b.txt": TEXT})
    info_zip("stored.zip", ["-0", "a.rb", "b.txt"], {"a.rb": SCRIPT, "b.txt": TEXT})
    info_zip("folders.zip", ["-r", "Patch"], {"Patch/Mod/a.rb": SCRIPT, "Patch/Mod/sub/b.txt": TEXT})
    info_zip("streamed.zip", ["-", "a.rb", "b.txt"], {"a.rb": SCRIPT, "b.txt": TEXT}, stdout=True)
    # Read from a pipe too, zip knows no size before the data: the local header holds none (ZIP64).
    info_zip("streamed-stdin.zip", ["-", "-"], {}, stdout=True, stdin=SCRIPT)
    info_zip("encrypted.zip", ["-P", "secret", "a.rb"], {"a.rb": SCRIPT})

    # Python's zipfile: ZIP64 headers, one name twice, names that climb, CP437 and UTF-8 names.
    py_zip("zip64.zip", [("a.rb", SCRIPT), ("b.txt", TEXT)], force_zip64=True)
    py_zip("twice.zip", [("a.rb", SCRIPT), ("a.rb", TEXT), ("Mod/", b""), ("Mod/", b"")])
    py_zip("climbing.zip", [("../evil.rb", SCRIPT), ("Patch/../../evil.rb", TEXT), ("/abs.rb", TEXT)])
    # zipfile writes "日本" in UTF-8 with the flag; the other two names are put in afterwards without
    # it: "café" in CP437, and the UTF-8 bytes of "é", read as UTF-8 (what Info-ZIP writes on Linux).
    py_zip("names.zip", [("cafX.rb", SCRIPT), ("\u65e5\u672c/b.txt", TEXT), ("cafXX.rb", TEXT)])
    names = replace_name(read("names.zip"), b"cafX.rb", b"caf\x82.rb")
    write("names.zip", replace_name(names, b"cafXX.rb", b"caf\xc3\xa9.rb"))
    py_zip("bzip2.zip", [("a.rb", SCRIPT)], compression=zipfile.ZIP_BZIP2)

    # Damaged copies.
    deflated = read("deflated.zip")
    write("cut-short.zip", deflated[: len(deflated) // 2])
    write("cut-tail.zip", deflated[:-10])
    local, central = headers(deflated)
    # The CRC-32 of a.rb changed in both headers alike, so only reading the entry finds it.
    crc = struct.unpack_from("<I", deflated, local[0] + 14)[0] ^ 0x00000100
    flipped = patch(patch(deflated, local[0] + 14, "<I", crc), central[0] + 16, "<I", crc)
    write("flipped-crc.zip", flipped)
    # A data byte of the stored b.txt changed: its CRC-32 no longer matches.
    stored = read("stored.zip")
    at = stored.rfind(TEXT)
    write("flipped-data.zip", stored[:at] + b"P" + stored[at + 1 :])
    # The central directory puts b.txt's local header where a.rb's is.
    write("lying-offset.zip", patch(deflated, central[1] + 42, "<I", local[0]))
    # The central directory alone says a.rb unpacks to 10 bytes more.
    size = struct.unpack_from("<I", deflated, central[0] + 24)[0]
    write("lying-size-central.zip", patch(deflated, central[0] + 24, "<I", size + 10))
    # Both headers say the stored a.rb holds 10 bytes fewer than it does (and the compressed size
    # the same), so the archive opens and a.rb cannot be read whole.
    local_s, central_s = headers(stored)
    lied = stored
    for at in (local_s[0] + 18, local_s[0] + 22, central_s[0] + 20, central_s[0] + 24):
        lied = patch(lied, at, "<I", len(SCRIPT) - 10)
    write("lying-size-both.zip", lied)
    # The central directory says the streamed entry unpacks to 1000 bytes more than its data
    # descriptor and its data do; the CRC-32 is right.
    streamed = read("streamed-stdin.zip")
    local_d, central_d = headers(streamed)
    size = struct.unpack_from("<I", streamed, central_d[0] + 24)[0]
    write("lying-size-descriptor.zip", patch(streamed, central_d[0] + 24, "<I", size + 1000))
    # Method 50, which no one has, in both headers of a.rb.
    unknown = patch(patch(deflated, local[0] + 8, "<H", 50), central[0] + 10, "<H", 50)
    write("unknown-method.zip", unknown)
    # A UTF-8 flag on a name that is no UTF-8.
    py_zip("bad-utf8.zip", [("badXX.rb", SCRIPT)])
    bad = read("bad-utf8.zip")
    local_b, central_b = headers(bad)
    flags = struct.unpack_from("<H", bad, local_b[0] + 6)[0] | 0x800
    bad = patch(patch(bad, local_b[0] + 6, "<H", flags), central_b[0] + 8, "<H", flags)
    write("bad-utf8.zip", replace_name(bad, b"badXX.rb", b"bad\xff\xfe.rb"))
    write("not-a-zip.zip", b"This is a text file, not an archive.\n" * 4)

    # Deflate bombs: zeros deflate about a thousandfold. The entries of bomb-total are exactly at the
    # cap for one entry, and the four of them at the cap for all.
    zeros64 = bytes(64 * MIB)
    py_zip("bomb-declared.zip", [("big.bin", bytes(64 * MIB + 1)), ("a.rb", SCRIPT)])
    py_zip("bomb-lying.zip", [("big.bin", bytes(64 * MIB + 4096)), ("a.rb", SCRIPT)])
    lying = read("bomb-lying.zip")
    local_l, central_l = headers(lying)
    lying = patch(patch(lying, local_l[0] + 22, "<I", 1000), central_l[0] + 24, "<I", 1000)
    write("bomb-lying.zip", lying)
    py_zip("bomb-total.zip", [("1.bin", zeros64), ("2.bin", zeros64), ("3.bin", zeros64), ("4.bin", zeros64),
                              ("5.bin", b"z")])


if __name__ == "__main__":
    main()
