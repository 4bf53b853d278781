#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a session journal of closed sessions for the start bench: each
session an opening and a closing entry in the tester's form, every line
carrying the SHA-256 of the line before it.

Usage: journal_data.py FILE [SESSIONS]   (32000 sessions by default)
"""
import hashlib
import json
import sys


def entry(previous, fields):
    line = json.dumps({"prev": hashlib.sha256(previous.encode()).hexdigest(), **fields},
                      separators=(",", ":"), ensure_ascii=False)
    return line


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 32000
    previous, lines = "", []
    for k in range(1, count + 1):
        trial = "CL%06d.001" % (k % 1000000)
        opening = {"entry": "open", "session": k % 32000, "record": k, "test": "CL", "subjectCode": "001",
                   "subjectName": "ANN EXAMPLE", "trialFile": trial, "rawFile": None, "planned": 40,
                   "flipsPerTrial": None, "source": "classic", "program": "vsptest3", "version": "3.0.0",
                   "host": "station", "pid": 4242, "time": "2026-03-01T10:00:00+01:00"}
        closing = {"entry": "close", "session": k % 32000, "record": k, "trialFile": trial, "done": 40,
                   "hits": 203, "ended": "completed", "detail": "",
                   "trialSha256": hashlib.sha256(str(k).encode()).hexdigest(), "rawSha256": None,
                   "time": "2026-03-01T10:20:00+01:00"}
        for fields in (opening, closing):
            previous = entry(previous, fields)
            lines.append(previous + "\n")
    with open(out, "w", encoding="utf-8") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
