#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a data directory of recorded sessions for the report bench: card
sessions of 4 sets and psychokinesis sessions of 10 trials of 501 flips,
spread over 200 subjects, in the tester's file layouts.

Usage: report_data.py DIR [SESSIONS]   (32000 sessions by default)
"""
import os
import random
import struct
import sys


def number(n):
    return ("-" if n < 0 else " ") + str(abs(n)) + " "


def line(*fields):
    return "".join(number(f) for f in fields) + "\r\n"


def text(value, width):
    return value.encode("ascii")[:width].ljust(width, b" ")


def record(file, name, session, date, time, trials, begin, correct, closing):
    return (text(file, 12) + text(name, 25) + text("%06d" % session, 6) + text(date, 10) + text(time, 5) +
            struct.pack("<h", trials) + text(begin, 70) + struct.pack("<h", correct) + text(closing, 70))


def card_session(rng, session):
    lines, running, last = [], 0, 0
    for s in range(1, 5):
        matches = sum(rng.random() < 0.2 for _ in range(25))
        running += matches - 5
        lines.append(line(session, s, matches - 5, running, 5, 25))
        last = matches
    return lines, last


def kinesis_session(rng, session):
    lines, totals, matched, target = [], {1: 0, -1: 0}, 0, rng.choice((1, -1))
    for t in range(1, 11):
        target = -target
        trial_sum = 2 * bin(rng.getrandbits(501)).count("1") - 501
        totals[target] += trial_sum
        lines.append(line(session, t, trial_sum, totals[target], target, 501))
        matched += (trial_sum > 0) == (target == 1)
    return lines, matched


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 32000
    rng = random.Random(12)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "VTSUBJCT.TBL"), "wb") as subjects:
        for k in range(1, 201):
            subjects.write(text("SUBJECT %d" % k, 35) + text("%03d" % k, 3) + text("01-01-1990", 10) +
                           text("1200", 4) + b"F" + text("", 10) + bytes(20) + b"\r\n")
    table = bytearray()
    for session in range(1, count + 1):
        test = ("CL", "PC", "TL", "KN")[session % 4]
        code = "%03d" % (session % 200 + 1)
        file = "%s%06d.%s" % (test, session, code)
        lines, correct = (kinesis_session if test == "KN" else card_session)(rng, session)
        with open(os.path.join(out, file), "w", newline="") as trials:
            trials.write("".join(lines))
        date = "%02d-%02d-%04d" % (rng.randint(1, 12), rng.randint(1, 28), rng.randint(1990, 2005))
        table += record(file, "SUBJECT %s" % int(code), session, date, "12:00", 10 if test == "KN" else 4,
                        "bench session", correct, "done")
    with open(os.path.join(out, "VTRECORD.TBL"), "wb") as records:
        records.write(table)


main()
