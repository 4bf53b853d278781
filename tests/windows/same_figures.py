#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compares two report files of the same data written by two builds: JSON
documents with the same objects, keys in the same order, the same
strings, integers and booleans (the "created" time stamp left out); CSV
files with the same rows and cells, byte for byte but for the numbers.
Numbers with a fraction are equal, or within a relative 1e-12 where the
two C runtimes' pow rounds its last bits apart. Prints how many numbers
differ in their last digits.

Usage: same_figures.py LINUX_FILE WINDOWS_FILE   (.json or .csv)
"""
import csv
import io
import json
import re
import sys

TOLERANCE = 1e-12


def compare(a, b, where, differing):
    if isinstance(a, dict) and isinstance(b, dict):
        if list(a) != list(b):
            sys.exit("%s: keys %s against %s" % (where, list(a), list(b)))
        for key in a:
            if key != "created":
                compare(a[key], b[key], where + "." + key, differing)
    elif isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            sys.exit("%s: %d items against %d" % (where, len(a), len(b)))
        for i, (x, y) in enumerate(zip(a, b)):
            compare(x, y, "%s[%d]" % (where, i), differing)
    elif isinstance(a, float) and isinstance(b, float):
        if a != b:
            if abs(a - b) > TOLERANCE * max(abs(a), abs(b)):
                sys.exit("%s: %r against %r" % (where, a, b))
            differing.append(where)
    elif type(a) is not type(b) or a != b:
        sys.exit("%s: %r against %r" % (where, a, b))


FRACTION = re.compile(r"-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$")


def cell(text):
    """A CSV cell as compare() takes it: a number with a fraction or an exponent as a float."""
    if FRACTION.match(text) and ("." in text or "e" in text or "E" in text):
        return float(text)
    return text


def rows(path):
    with open(path, newline="") as f:
        text = f.read()
    return [[cell(c) for c in row] for row in csv.reader(io.StringIO(text, newline=""))], text.count("\r\n")


def main():
    differing = []
    if sys.argv[1].endswith(".csv"):
        (linux, linux_ends), (windows, windows_ends) = rows(sys.argv[1]), rows(sys.argv[2])
        if linux_ends != windows_ends:
            sys.exit("%d line ends against %d" % (linux_ends, windows_ends))
        compare(linux, windows, "row", differing)
    else:
        linux, windows = (json.load(open(path)) for path in sys.argv[1:3])
        compare(linux, windows, "$", differing)
    print("%d numbers differ in their last digits%s" % (len(differing), (": " + ", ".join(differing[:3])) if differing else ""))


main()
