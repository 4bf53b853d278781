#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compares two session journals written by two stations for the same
sessions: the same entries, with the same fields in the same order, and
the same values but for what belongs to the station and the moment it
wrote: its key (publicKey, key, sig, and with them the chain's prev), its
host name and process id, and the wall-clock time of each entry.

Usage: same_journal.py JOURNAL JOURNAL"""
import json
import sys

STATION_FIELDS = {"prev", "publicKey", "key", "sig", "host", "pid", "time"}


def entries(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line, object_pairs_hook=list) for line in f.read().splitlines()]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    first, second = entries(sys.argv[1]), entries(sys.argv[2])
    if len(first) != len(second):
        sys.exit(f"{len(first)} entries against {len(second)}")
    for number, (a, b) in enumerate(zip(first, second), start=1):
        if [k for k, _ in a] != [k for k, _ in b]:
            sys.exit(f"entry {number}: fields {[k for k, _ in a]} against {[k for k, _ in b]}")
        for (key, x), (_, y) in zip(a, b):
            if key not in STATION_FIELDS and x != y:
                sys.exit(f"entry {number}: {key} is {x!r} against {y!r}")
    print(f"{len(first)} entries alike")


if __name__ == "__main__":
    main()
