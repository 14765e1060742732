#!/usr/bin/env python3
"""Lays the demo installation out in a folder, in the form the suite's programs read:
text files in code page 850 with CR LF line ends, help files as 80-byte records.

    layout.py DEST [--date YYYYMMDD] [--language CODE]

The sources under root/ are UTF-8 so that they stay readable; symbols stand for the
control bytes the files carry, as the table tools/zurtext/readable_symbols.txt gives
them (the same table zurtext(1) reads and writes templates with):
    templates (TEXTOS):  ⌂ byte 127 (directive lines), ①..⑨ bytes 1..9 (column
                         selectors), Ⓑ Ⓤ Ⓘ bytes 16, 17, 18 (bold, underline, italic),
                         ⍽ byte 255, ␀..␟ other control bytes (␊ an LF alone), Ⓒ
                         first on a line: a coded line
    help (AJUDA/*.txt):  Ⓗ byte 30 (highlight), Ⓢ byte 31 (underline), Ⓡ byte 16
                         (reverse); each line becomes one 80-byte record of X.HLP
"""
import argparse
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SYMBOL_TABLE = os.path.join(HERE, "..", "tools", "zurtext", "readable_symbols.txt")
LINE_FEED_SYMBOL = "\u240a"  # ␊


def read_symbols():
    """The symbols of the table by kind ("template", "help"): symbol -> byte, and the
    coded-line mark."""
    symbols = {"template": {}, "help": {}}
    coded_mark = None
    with open(SYMBOL_TABLE, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            kind, symbol, byte = line.split(None, 3)[:3]
            if byte == "coded":
                coded_mark = symbol
            else:
                symbols[kind][symbol] = int(byte)
    return symbols, coded_mark


SYMBOLS, CODED_MARK = read_symbols()
HELP_RECORD = 80


def to_cp850(text, kind="template"):
    out = bytearray()
    for ch in text:
        if ch in SYMBOLS[kind]:
            out.append(SYMBOLS[kind][ch])
        else:
            out += b"\xd5" if ch == "€" else ch.encode("cp850")
    return bytes(out)


def coded(line):
    """A coded line: each byte 33 .. 222 as 255 minus it."""
    return bytes(255 - b if 33 <= b <= 222 else b for b in line)


def template_file(src, dest):
    """A template in the readable form: a line end is CR LF, ␊ an LF alone (the line end
    after it adds nothing), Ⓒ first on a line codes that line; no line end at the end of
    the source, none at the end of the template."""
    with open(src, encoding="utf-8", newline="") as f:
        text = f.read().replace("\r\n", "\n")
    lines = text.split("\n")
    last = lines.pop()  # after the last line end: a line that has none
    out = bytearray()
    for number, line in enumerate(lines + [last]):
        code = line.startswith(CODED_MARK)
        body = to_cp850(line[1:] if code else line)
        out += coded(body) if code else body
        if number < len(lines) and not line.endswith(LINE_FEED_SYMBOL):
            out += b"\r\n"
    with open(dest, "wb") as f:
        f.write(out)


def text_file(src, dest):
    with open(src, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    with open(dest, "wb") as f:
        for line in lines:
            f.write(to_cp850(line) + b"\r\n")


def help_file(src, dest):
    with open(src, encoding="utf-8") as f:
        lines = f.read().rstrip("\n").split("\n")
    with open(dest, "wb") as f:
        for line in lines:
            record = to_cp850(line, "help")
            if len(record) > HELP_RECORD:
                sys.exit(f"{src}: a help line is longer than {HELP_RECORD} bytes: {line!r}")
            f.write(record.ljust(HELP_RECORD, b" "))


def set_key(path, section, key, value):
    with open(path, "rb") as f:
        data = f.read().decode("cp850")
    pattern = re.compile(r"(\[" + section + r"\][^\[]*?^" + key + r"=)[^\r\n]*", re.M | re.S)
    data, n = pattern.subn(lambda m: m.group(1) + value, data, count=1)
    if n != 1:
        sys.exit(f"{path}: no key {key} in [{section}]")
    with open(path, "wb") as f:
        f.write(data.encode("cp850"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dest")
    parser.add_argument("--date", help="working date of the terminal, YYYYMMDD")
    parser.add_argument("--language", help="language of the terminal: CAT, SPA, GLG or OCI")
    args = parser.parse_args()

    root = os.path.join(HERE, "root")
    for folder, _dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        target = os.path.join(args.dest, rel)
        os.makedirs(target, exist_ok=True)
        for name in files:
            src = os.path.join(folder, name)
            if rel == "AJUDA" and name.endswith(".txt"):
                help_file(src, os.path.join(target, name[:-4] + ".HLP"))
            elif rel == "TEXTOS" and name.lower().endswith(".txt"):
                template_file(src, os.path.join(target, name))
            elif name.lower().endswith((".txt", ".ini", ".zpn", ".lng")):
                text_file(src, os.path.join(target, name))
            else:
                shutil.copyfile(src, os.path.join(target, name))
    terminal = os.path.join(args.dest, "TMP", "OrvaTerm.ini")
    if args.date:
        set_key(terminal, "Sistema", "Data", args.date)
    if args.language:
        set_key(terminal, "Sistema", "Idioma", args.language)


if __name__ == "__main__":
    main()
