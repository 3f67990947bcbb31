#!/usr/bin/python3
"""What the end-to-end harness reads and writes besides the shell: Wine's
.reg files, its relay trace, initialisation files, a terminal's text.
Standard library only; the shell calls it as `parsers.py COMMAND ARG...`
(main() below lists the commands), through `parsers` in wine_lib.sh.
"""

import re
import string
import sys

# A REGEDIT4 file is in the ANSI code page of whoever wrote it; the harness
# runs Wine in C.UTF-8, whose ANSI code page is 1252.
DEFAULT_CODEPAGE = "cp1252"


# Names compare as the shell's readers compared them: in ASCII.
_UPPER = str.maketrans(string.ascii_lowercase, string.ascii_uppercase)
_LOWER = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)


def ascii_upper(text):
    return text.translate(_UPPER)


def ascii_lower(text):
    return text.translate(_LOWER)


def decode_reg(data, cp=DEFAULT_CODEPAGE):
    """A .reg file's text. A REGEDIT4 file is decoded whole before anything
    is parsed, as Windows reads it: a double-byte character's second byte
    (ソ is 83 5C in 932, 乗 81 5C in 936) can be a backslash's."""
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return data.decode("utf-16", errors="replace")
    return data.decode(cp, errors="surrogateescape")


def logical_lines(text):
    """The lines of a .reg file, a value continued over lines that end in a
    backslash joined into one; leading blanks left out."""
    more = ""
    for line in text.replace("\r", "").split("\n"):
        if line.endswith("\\"):
            more += line[:-1]
            continue
        line, more = more + line, ""
        yield line.lstrip(" \t\n\r\f\v")


_KEY = re.compile(r"^\[(.*)\]$")
_VALUE = re.compile(r'^"((?:[^"\\]|\\.)*)"=(.*)$')
_STRING = re.compile(r'^"((?:[^"\\]|\\.)*)"$')


def unescape(text):
    return re.sub(r"\\(.)", lambda m: m.group(1), text)


def entries(text):
    """(KEY, None, None) for each key, (KEY, NAME, DATA) for each named value
    under it, DATA as the file writes it."""
    key = None
    for line in logical_lines(text):
        m = _KEY.match(line)
        if m:
            key = m.group(1)
            yield key, None, None
            continue
        if key is None:
            continue
        m = _VALUE.match(line)
        if m:
            yield key, unescape(m.group(1)), m.group(2)


def hex_bytes(data):
    """The bytes of DATA after its "hex(N):" or "hex:", blanks and all."""
    data = data.split(":", 1)[1] if ":" in data else data
    data = re.sub(r"\s+", "", data)
    return [b for b in data.split(",") if b] if data else []


def export_lines(text, root, marker_key):
    """The store's export as the harness's reads take it; and the marker."""
    root, marker_key = ascii_upper(root), ascii_upper(marker_key)
    lines, marker = [], None
    in_root = False
    for key, name, data in entries(text):
        key = ascii_upper(key)
        if name is None:
            in_root = key == root or key.startswith(root + "\\")
            if in_root:
                lines.append(key)
            continue
        if key == marker_key and name == "Seed":
            m = re.match(r'^"(.*)"$', data)
            if m:
                marker = m.group(1)
        if not in_root:
            continue
        m = _STRING.match(data)
        if m:
            lines.append("%s\t%s\t%s" % (key, name, unescape(m.group(1))))
        else:
            lines.append("%s\t%s\t\t%s" % (key, name, re.sub(r",\s+", ",", data)))
    return lines, marker


def list_bytes(text):
    """The first PagingFiles hex(7) of a version 5 export, a byte for each
    UTF-16 character whose high byte is 0, "??" for any other; None when
    there is none."""
    for _, name, data in entries(text):
        if name == "PagingFiles" and data.startswith("hex(7):"):
            b = hex_bytes(data)
            return ",".join(b[i] if b[i + 1] == "00" else "??"
                            for i in range(0, len(b) - 1, 2))
    return None


def hex7(text, cp=DEFAULT_CODEPAGE):
    encoded = text.replace("\\0", "\0").encode(cp)
    return "".join("%02x," % b for b in encoded) + "00,00"


def edit_reg(text, edits):
    """TEXT with the string values named in EDITS ({lower-case name: value})
    set, as a .reg file writes a backslash; the header line left out."""
    out = []
    lines = [line + "\n" for line in text.split("\n")]
    lines[-1] = lines[-1][:-1]
    if lines and lines[0].startswith("REGEDIT4"):
        lines = lines[1:]
    for line in lines:
        body = line[:-1] if line.endswith("\n") else line
        m = re.match(r'^"([^"]+)"=".*"(\r?)$', body)
        if m and ascii_lower(m.group(1)) in edits:
            value = edits[ascii_lower(m.group(1))].replace("\\", "\\\\")
            line = '"%s"="%s"%s%s' % (m.group(1), value, m.group(2), line[len(body):])
        out.append(line)
    return "".join(out)


def relay_calls(lines, function):
    thread = None
    for line in lines:
        m = re.match(r"^([0-9a-f]+):", line)
        if m:
            thread = m.group(1)
            break
    if thread is None:
        return []
    named = re.compile(r"^[^(]*[.]" + re.escape(function) + r"[(]")
    out, args = [], ""
    for line in lines:
        if line.startswith(thread + ":Call ") and named.match(line):
            a = line[line.index("("):]
            a = re.sub(r" ret=[0-9a-fA-F]+$", "", a)
            a = re.sub(r'[0-9a-fA-F]+ "', '"', a)
            args = re.sub(r'[0-9a-fA-F]+ L"', 'L"', a)
        elif line.startswith(thread + ":Ret  ") and named.match(line):
            r = re.sub(r"^.* retval=", "", line) if " retval=" in line else line
            out.append((args + " -> " + r.split(" ", 1)[0]).replace("\r", ""))
    return out


def ini_value(text, section, key):
    in_section = False
    for line in text.replace("\r", "").split("\n"):
        if re.match(r"^[ \t]*\[", line):
            name = re.sub(r"\][ \t]*$", "", re.sub(r"^[ \t]*\[", "", line))
            in_section = ascii_lower(name) == ascii_lower(section)
            continue
        if in_section and "=" in line:
            name, value = line.split("=", 1)
            if ascii_lower(name.strip(" \t")) == ascii_lower(key):
                return value.strip(" \t")
    return None


def console_text(data):
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data).replace(b"\r", b"").replace(b"\n", b"")


def unique_lines(lines):
    seen = set()
    return [line for line in lines if not (line in seen or seen.add(line))]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_latin1(path):
    """A file's bytes as text, one character a byte; "" when there is none."""
    try:
        return read_bytes(path).decode("latin-1")
    except OSError:
        return ""


def say(lines, encoding="utf-8"):
    out = sys.stdout.buffer
    for line in lines:
        out.write(line.encode(encoding, errors="surrogateescape") + b"\n")


def main(argv):
    """The commands, each printing its result a line each:
    export FILE ROOT MARKER_KEY OUT    a reg export's lines under ROOT; the
                                       marker's text to the file OUT
    list-bytes FILE                    a reg export's PagingFiles bytes
    relay-calls TRACE FUNCTION         "ARGUMENTS -> RESULT" lines
    ini-value FILE SECTION KEY         the value, or nothing
    hex7 TEXT [CODEPAGE]               a REGEDIT4 hex(7) of TEXT
    edit-reg FILE [NAME=VALUE...]      the file edited, without its header
    console-text FILE                  a terminal's text
    unique-lines [FILE]                the lines, each once
    """
    command, args = argv[1], argv[2:]
    if command == "export":
        path, root, marker_key, marker_out = args
        lines, marker = export_lines(decode_reg(read_bytes(path)), root, marker_key)
        if marker is not None:
            with open(marker_out, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(marker + "\n")
        say(lines)
    elif command == "list-bytes":
        found = list_bytes(decode_reg(read_bytes(args[0])))
        say([] if found is None else [found])
    elif command == "relay-calls":
        say(relay_calls(read_latin1(args[0]).split("\n"), args[1]), "latin-1")
    elif command == "ini-value":
        found = ini_value(read_latin1(args[0]), args[1], args[2])
        say([] if found is None else [found], "latin-1")
    elif command == "hex7":
        say([hex7(args[0], "cp" + args[1] if len(args) > 1 else DEFAULT_CODEPAGE)])
    elif command == "edit-reg":
        edits = {}
        for pair in args[1:]:
            name, _, value = pair.partition("=")
            edits[ascii_lower(name)] = value
        text = edit_reg(decode_reg(read_bytes(args[0])), edits)
        sys.stdout.buffer.write(text.encode(DEFAULT_CODEPAGE, errors="surrogateescape"))
    elif command == "console-text":
        sys.stdout.buffer.write(console_text(read_bytes(args[0])))
    elif command == "unique-lines":
        data = read_bytes(args[0]) if args else sys.stdin.buffer.read()
        lines = data.decode("latin-1").split("\n")
        say(unique_lines(lines[:-1] if lines[-1] == "" else lines), "latin-1")
    else:
        print("parsers.py: no such command: %s" % command, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
