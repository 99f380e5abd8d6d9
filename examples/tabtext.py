#!/usr/bin/env python3
"""Read and write the record text of tabspill and tabfill from Python.

Reading follows tabfill's own rules, so a value reads here exactly as
tabfill would load it: quotes switch quoting on and off anywhere in a
value, every escape (\\n, \\r, \\ooo, \\xhh, backslash-newline, backslash
and any other character) is decoded, wrapped lines (tabspill -w) are
joined, empty lines and comment lines (first character ";") are skipped.

Values are str. The database holds bytes; they become characters by
`encoding`, latin-1 by default, which maps every byte to one character
and back, so nothing is lost. Pass the character set of your database
(for example "cp1252") to get the right letters instead.

    import tabtext
    header, *records = tabtext.read_path("phones.txt")
    for r in tabtext.as_dicts(header, records):
        print(r["&Name"], tabtext.to_date(r["&Birthday"]))

    text = tabtext.write_records([header] + records)   # bytes tabfill loads

From the shell (standard input to standard output; CSV is UTF-8):

    python3 -m tabtext to-csv   < dump.txt > records.csv
    python3 -m tabtext from-csv < records.csv > dump.txt
    python3 -m tabtext json     < dump.txt
"""

import argparse
import csv
import datetime
import io
import json
import os
import re
import sys

__all__ = [
    "TextError", "read_records", "read_path", "write_records", "as_dicts",
    "to_flag", "to_time", "to_date", "from_flag", "from_time", "from_date",
]


class TextError(ValueError):
    """Text that tabfill would refuse; `line` is tabfill's line number."""

    def __init__(self, line, message):
        super().__init__(f"line {line}: {message}")
        self.line = line


_HEX = b"0123456789abcdefABCDEF"
_OCTAL = re.compile(rb"[0-3][0-7][0-7]\Z")


def read_records(data, encoding="latin-1"):
    """Splits record text (bytes) into lines of values: a list of lists of
    str, the header line first."""
    if isinstance(data, str):
        raise TypeError("read_records wants bytes; open the file in binary mode")
    lines = []
    n = len(data)
    # A UTF-8 byte order mark before the first line is skipped.
    pos = 3 if data.startswith(b"\xef\xbb\xbf") else 0
    line_no = 0  # line ends consumed, as tabfill counts them
    pending = 0  # line ends consumed ahead, counted before the next line

    def get():
        nonlocal pos
        if pos >= n:
            return None
        c = data[pos]
        pos += 1
        return c

    def take_line_end(c):
        # LF, CR LF, CRs before an LF: one line end; k CRs without LF: k.
        nonlocal pos
        if c == 0x0A:
            return 1
        crs = 1
        while pos < n and data[pos] == 0x0D:
            crs += 1
            pos += 1
        if pos < n and data[pos] == 0x0A:
            pos += 1
            return 1
        return crs

    def bad_escape(text):
        # The line end of this line is not counted yet.
        raise TextError(line_no + 1, "%s is not a valid escape" % text.decode("latin-1"))

    def escape_digits(lead, count):
        text = b"\\" + bytes([lead])
        for _ in range(count):
            c = get()
            if c is None or c in (0x0A, 0x0D):
                bad_escape(text)
            text += bytes([c])
        return text

    while True:
        line_no += pending
        pending = 0
        # Between records: empty lines, lone CRs and comment lines.
        while True:
            c = get()
            if c in (0x0A, 0x0D):
                line_no += take_line_end(c)
            elif c == 0x3B:  # ";"
                while c is not None and c not in (0x0A, 0x0D):
                    c = get()
                line_no += 1 if c is None else take_line_end(c)
            else:
                break
        if c is None:
            return lines

        values = []
        current = bytearray()
        quoting = False

        def end_value():
            zero = current.find(0)
            text = current if zero < 0 else current[:zero]
            values.append(bytes(text).decode(encoding))
            current.clear()

        while True:
            if c is None or c in (0x0A, 0x0D):
                # The last line is taken even without its line end.
                if c is not None:
                    pending = take_line_end(c) - 1
                line_no += 1
                if quoting:
                    raise TextError(line_no, 'unmatched " marks')
                end_value()
                break
            if c == 0x22:
                quoting = not quoting
            elif c == 0x2C and not quoting:
                end_value()
            elif c == 0x5C:
                d = get()
                if d is None:
                    pass
                elif d in (0x0A, 0x0D):
                    # A continuation; CRs that no LF follows end the line after it.
                    ends = take_line_end(d)
                    line_no += 1
                    if ends > 1:
                        line_no += 1
                        pending = ends - 2
                        if quoting:
                            raise TextError(line_no, 'unmatched " marks')
                        end_value()
                        break
                elif d == ord("n"):
                    current.append(0x0A)
                elif d == ord("r"):
                    current.append(0x0D)
                elif d == ord("x"):
                    text = escape_digits(d, 2)
                    if text[2] not in _HEX or text[3] not in _HEX:
                        bad_escape(text)
                    current.append(int(text[2:].decode(), 16))
                elif 0x30 <= d <= 0x39:
                    # Three octal digits of a value up to \377.
                    text = escape_digits(d, 2)
                    if not _OCTAL.match(text[1:]):
                        bad_escape(text)
                    current.append(int(text[1:].decode(), 8))
                else:
                    current.append(d)
            else:
                current.append(c)
            c = get()
        lines.append(values)


def read_path(path, encoding="latin-1"):
    """read_records of a file."""
    with open(path, "rb") as f:
        return read_records(f.read(), encoding)


_BARE = re.compile(r"[0-9]+\Z")


def _quote(value, encoding, raw_8bit):
    try:
        data = value.encode(encoding)
    except UnicodeEncodeError:
        raise ValueError(f"value {value!r} cannot be written in {encoding}") from None
    out = bytearray(b'"')
    for b in data:
        if b == 0x0D:
            out += b"\\r"
        elif b == 0x0A:
            out += b"\\n"
        elif b == 0x5C:
            out += b"\\\\"
        elif b == 0x22:
            out += b'\\"'
        elif b < 0x20 or b == 0xFF or (b >= 0x80 and not raw_8bit):
            out += b"\\%03o" % b
        else:
            out.append(b)
    out += b'"'
    return bytes(out)


def write_records(lines, encoding="latin-1", raw_8bit=False):
    """Writes lines of values (the header line first) as record text that
    tabfill loads. Texts are quoted and escaped the way tabspill writes
    them; numbers (times, dates, flags) are written bare. A value cannot
    hold a zero byte: tabfill would cut the text there."""
    out = bytearray()
    for values in lines:
        pieces = []
        for v in values:
            v = "" if v is None else str(v)
            if "\0" in v:
                raise ValueError(f"value {v!r} holds a zero byte, which the text cannot carry")
            pieces.append(v.encode("ascii") if _BARE.match(v) else _quote(v, encoding, raw_8bit))
        out += b",".join(pieces) + b"\n"
    return bytes(out)


def as_dicts(header, records):
    """Each record as a dict keyed by the names of the header line."""
    for r in records:
        if len(r) != len(header):
            raise ValueError(f"record of {len(r)} values for {len(header)} columns: {r!r}")
        yield dict(zip(header, r))


# Value forms of the typed fields. Each returns None for an empty value.

def to_flag(v):
    """A flag or choice value as tabfill reads it: empty or "0" is clear."""
    return not (v == "" or v == "0")


def from_flag(b):
    return "1" if b else "0"


def to_time(v):
    """HHMM (or H:MM) as a datetime.time; None when empty."""
    if v == "":
        return None
    if ":" in v:
        hours, minutes = v.split(":")
        return datetime.time(int(hours), int(minutes))
    n = int(v)
    return datetime.time(n // 100, n % 100)


def from_time(t):
    return "" if t is None else "%02d%02d" % (t.hour, t.minute)


def to_date(v):
    """YYYYMMDD (or YYYY-MM-DD) as a datetime.date; None when empty."""
    if v == "":
        return None
    n = int(v.replace("-", ""))
    return datetime.date(n // 10000, n // 100 % 100, n % 100)


def from_date(d):
    return "" if d is None else "%04d%02d%02d" % (d.year, d.month, d.day)


def _to_csv(args):
    lines = read_records(sys.stdin.buffer.read(), args.encoding)
    out = io.TextIOWrapper(sys.stdout.buffer, encoding="utf-8", newline="")
    csv.writer(out, lineterminator="\r\n").writerows(lines)
    out.flush()


def _from_csv(args):
    text = io.TextIOWrapper(sys.stdin.buffer, encoding="utf-8-sig", newline="")
    sys.stdout.buffer.write(write_records(csv.reader(text), args.encoding))


def _json(args):
    header, *records = read_records(sys.stdin.buffer.read(), args.encoding) or [[]]
    json.dump(list(as_dicts(header, records)), sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")


def main(argv=None):
    p = argparse.ArgumentParser(
        prog="tabtext",
        description="Convert tabspill/tabfill record text (standard input to standard output).")
    p.add_argument("command", choices=["to-csv", "from-csv", "json"],
                   help="to-csv: record text to RFC 4180 CSV (UTF-8); from-csv: CSV back to "
                        "record text; json: records as a JSON list of objects")
    p.add_argument("--encoding", default="latin-1",
                   help="character set of the texts in the database (default latin-1, which "
                        "keeps every byte)")
    args = p.parse_args(argv)
    try:
        {"to-csv": _to_csv, "from-csv": _from_csv, "json": _json}[args.command](args)
    except (TextError, ValueError, UnicodeError, csv.Error) as e:
        print(f"tabtext: {e}", file=sys.stderr)
        return 1
    except BrokenPipeError:
        # The reader of standard output has gone; say nothing more.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
