#!/usr/bin/python3
"""Tests of parsers.py on small fixtures, in the forms Wine and the cases
give them, the odd ones seen so far among them. CTest runs it as
e2e.parsers."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import parsers  # noqa: E402

ROOT = r"HKEY_CURRENT_USER\Software\VB and VBA Program Settings\qv"
MARKER_KEY = r"HKEY_CURRENT_USER\Software\VB and VBA Program Settings\qva-e2e-seed"

# A version 5 export as Wine's reg writes it: UTF-16 with its byte-order
# mark, CR LF, a long hex value continued over lines.
EXPORT5 = "\r\n".join([
    "Windows Registry Editor Version 5.00",
    "",
    r"[HKEY_CURRENT_USER\Software\VB and VBA Program Settings]",
    "",
    r"[HKEY_CURRENT_USER\Software\VB and VBA Program Settings\qv]",
    "",
    r"[HKEY_CURRENT_USER\Software\VB and VBA Program Settings\qv\Settings]",
    r'"WinDir"="C:\\e2e\\WINNT"',
    r'"Quote \"x\""="say \"hi\""',
    '"Empty"=""',
    '"Shutdown"=dword:00000001',
    r'"Long"=hex(1):43,00,3a,00,5c,00,65,00,32,00,65,00,5c,00,57,00,49,00,4e,00,4e,00,\\'.replace("\\\\", "\\"),
    "  54,00,00,00",
    "",
    r"[HKEY_CURRENT_USER\Software\VB and VBA Program Settings\qv\LastRun]",
    '"Closing"="restart"',
    "",
    r"[HKEY_CURRENT_USER\Software\VB and VBA Program Settings\qva-e2e-seed]",
    '"Seed"="case import 3 of 77 at 1.5"',
    "",
    r"[HKEY_CURRENT_USER\Software\VB and VBA Program Settings\qvOther]",
    '"Not"="mine"',
    "",
])


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


class ExportTest(unittest.TestCase):
    def lines(self, data, cp=parsers.DEFAULT_CODEPAGE):
        return parsers.export_lines(parsers.decode_reg(data, cp), ROOT, MARKER_KEY)

    def test_version_5_export(self):
        lines, marker = self.lines(utf16(EXPORT5))
        up = ROOT.upper()
        self.assertEqual(lines, [
            up,
            up + r"\SETTINGS",
            up + "\\SETTINGS\tWinDir\tC:\\e2e\\WINNT",
            up + '\\SETTINGS\tQuote "x"\tsay "hi"',
            up + "\\SETTINGS\tEmpty\t",
            up + "\\SETTINGS\tShutdown\t\tdword:00000001",
            up + "\\SETTINGS\tLong\t\thex(1):43,00,3a,00,5c,00,65,00,32,00,65,00,5c,00,"
                 "57,00,49,00,4e,00,4e,00,54,00,00,00",
            up + r"\LASTRUN",
            up + "\\LASTRUN\tClosing\trestart",
        ])
        self.assertEqual(marker, "case import 3 of 77 at 1.5")

    def test_no_marker(self):
        _, marker = self.lines(utf16(EXPORT5.replace('"Seed"', '"Other"')))
        self.assertIsNone(marker)

    def test_regedit4_continuation_lines(self):
        text = ("REGEDIT4\r\n\r\n[%s\\XP]\r\n"
                '"PagingFiles"=hex(7):43,3a,5c,70,2e,73,79,73,20,38,20,38,00,\\\r\n'
                "  44,3a,00,\\\r\n"
                "  00\r\n"
                '"After"="it"\r\n') % ROOT
        lines, _ = self.lines(text.encode("cp1252"))
        up = ROOT.upper() + r"\XP"
        self.assertEqual(lines, [
            up,
            up + "\tPagingFiles\t\thex(7):43,3a,5c,70,2e,73,79,73,20,38,20,38,00,44,3a,00,00",
            up + "\tAfter\tit",
        ])

    # A REGEDIT4 file is in an ANSI code page; a string that ends in a
    # double-byte character whose second byte is 5C must still end at its
    # quote: read byte by byte, 5C 22 is an escaped quote.
    def test_regedit4_in_code_pages(self):
        for cp, text in (("cp1252", "Startmenü"), ("cp932", "Startソ"), ("cp936", "乗")):
            with self.subTest(cp=cp):
                data = ("REGEDIT4\r\n\r\n[%s\\Settings]\r\n"
                        '"StartupFolder"="C:\\\\e2e\\\\%s"\r\n"Next"="x"\r\n' % (ROOT, text)).encode(cp)
                lines, _ = self.lines(data, cp)
                up = ROOT.upper() + r"\SETTINGS"
                self.assertEqual(lines, [
                    up, up + "\tStartupFolder\tC:\\e2e\\" + text, up + "\tNext\tx"])

    def test_second_byte_is_a_backslash(self):
        self.assertEqual("ソ".encode("cp932"), b"\x83\x5c")
        self.assertEqual("乗".encode("cp936"), b"\x81\x5c")

    def test_command_writes_the_marker(self):
        with tempfile.TemporaryDirectory() as d:
            export = os.path.join(d, "qv-export.reg")
            marker = os.path.join(d, "seed-marker.txt")
            with open(export, "wb") as f:
                f.write(utf16(EXPORT5))
            out = run("export", export, ROOT, MARKER_KEY, marker)
            self.assertIn("\tClosing\trestart\n", out)
            with open(marker) as f:
                self.assertEqual(f.read(), "case import 3 of 77 at 1.5\n")


class ListBytesTest(unittest.TestCase):
    def export(self, hex_lines):
        return parsers.decode_reg(utf16(
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\Memory Management]\r\n"
            '"Other"="x"\r\n'
            '"PagingFiles"=hex(7):' + ",\\\r\n  ".join(hex_lines) + "\r\n"))

    def test_table(self):
        rows = [
            # both closing NULs
            (["43,00,3a,00,00,00,00,00"], "43,3a,00,00"),
            # a hand-edited list without its closing NULs
            (["43,00,3a,00,00,00,44,00"], "43,3a,00,44"),
            # over several lines
            (["43,00,3a,00", "5c,00,00,00", "00,00"], "43,3a,5c,00,00"),
            # a character past one byte
            (["fc,00,1b,20,00,00"], "fc,??,00"),
            # an odd byte left over
            (["43,00,3a"], "43"),
            ([""], ""),
        ]
        for hex_lines, expected in rows:
            with self.subTest(hex_lines=hex_lines):
                self.assertEqual(parsers.list_bytes(self.export(hex_lines)), expected)

    def test_no_list(self):
        self.assertIsNone(parsers.list_bytes(parsers.decode_reg(utf16(EXPORT5))))


class Hex7Test(unittest.TestCase):
    def test_table(self):
        rows = [
            (r"C:\pagefile.sys 8 8", "cp1252",
             "43,3a,5c,70,61,67,65,66,69,6c,65,2e,73,79,73,20,38,20,38,00,00"),
            (r"a\0b", "cp1252", "61,00,62,00,00"),
            ("", "cp1252", "00,00"),
            ("ü", "cp1252", "fc,00,00"),
            ("ソ", "cp932", "83,5c,00,00"),
            ("乗", "cp936", "81,5c,00,00"),
        ]
        for text, cp, expected in rows:
            with self.subTest(text=text, cp=cp):
                self.assertEqual(parsers.hex7(text, cp), expected)

    def test_command(self):
        self.assertEqual(run("hex7", r"a\0b", "932"), "61,00,62,00,00\n")


class EditRegTest(unittest.TestCase):
    def test_edits(self):
        text = ('REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n"WinDir"="C:\\\\WINDOWS"\r\n'
                '"StartupFolder"="C:\\\\Old"\r\n"Keep"="as is"\r\n"Hex"=hex:01,\\\r\n  02\r\n')
        edited = parsers.edit_reg(text, {"windir": r"C:\e2e\WINDOWS", "startupfolder": ""})
        self.assertEqual(edited, (
            '\r\n[HKEY_CURRENT_USER\\x]\r\n"WinDir"="C:\\\\e2e\\\\WINDOWS"\r\n'
            '"StartupFolder"=""\r\n"Keep"="as is"\r\n"Hex"=hex:01,\\\r\n  02\r\n'))

    # What is not edited comes out byte for byte, in any code page, and
    # bytes that 1252 leaves undefined too.
    def test_other_bytes_kept(self):
        for cp, raw in (("cp1252", b'"A"="\x81\xfc"\r\n'), ("cp932", b'"A"="\x83\x5c"\r\n'),
                        ("cp936", b'"A"="\x81\x5c"\r\n')):
            with self.subTest(cp=cp):
                text = parsers.decode_reg(b"REGEDIT4\r\n" + raw, cp)
                self.assertEqual(parsers.edit_reg(text, {"b": "x"}).encode(cp, "surrogateescape"), raw)


class RelayCallsTest(unittest.TestCase):
    TRACE = [
        "0024:trace:process:CreateProcessInternalW app L\"C:\\\\e2e\\\\qva.exe\"",
        '0024:Call user32.MessageBoxA(00000000,0040a0c0 "Remember to restart Windows",0040a0e0 "Quarvel",00000030) ret=00401234',
        "0030:Call user32.MessageBoxA(00000000,00000000,00000000,00000000) ret=00401234",
        "0024:Ret  user32.MessageBoxA() retval=00000001 ret=00401234",
        '0024:Call oleaut32.VarCyFromStr(0021fc00 L"5.01",00000400,00000000,0021fc40) ret=00401300',
        "0024:Ret  oleaut32.VarCyFromStr() retval=00000000 ret=00401300\r",
        "0024:Call user32.MessageBoxAx(00000000) ret=00401234",
    ]

    def test_calls(self):
        self.assertEqual(parsers.relay_calls(self.TRACE, "MessageBoxA"),
                         ['(00000000,"Remember to restart Windows","Quarvel",00000030) -> 00000001'])
        self.assertEqual(parsers.relay_calls(self.TRACE, "VarCyFromStr"),
                         ['(L"5.01",00000400,00000000,0021fc40) -> 00000000'])

    def test_no_thread(self):
        self.assertEqual(parsers.relay_calls(["wine: could not load"], "MessageBoxA"), [])


class IniValueTest(unittest.TestCase):
    TEXT = "[boot]\r\nshell=Explorer.exe\r\n [386enh] \r\n Paging = on \r\nX=1\r\n[Other]\r\nPaging=off\r\n"

    def test_table(self):
        for section, key, expected in (("386Enh", "paging", "on"), ("boot", "Shell", "Explorer.exe"),
                                       ("Other", "Paging", "off"), ("boot", "Paging", None),
                                       ("none", "x", None)):
            with self.subTest(section=section, key=key):
                self.assertEqual(parsers.ini_value(self.TEXT, section, key), expected)


class SmallReadersTest(unittest.TestCase):
    def test_console_text(self):
        self.assertEqual(parsers.console_text(b"\x1b[?25l\x1b[2JWinVer: Startmen\xc3\xbc\r\n\x1b[1;1HClosing"),
                         b"WinVer: Startmen\xc3\xbcClosing")

    def test_unique_lines(self):
        self.assertEqual(parsers.unique_lines(["b", "a", "b", "", ""]), ["b", "a", ""])


def run(*args):
    return subprocess.run([sys.executable, "-I", parsers.__file__, *args], check=True,
                          capture_output=True, text=True).stdout


if __name__ == "__main__":
    unittest.main()
