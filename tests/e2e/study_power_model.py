#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# An independent model of a study plan's power: the hit count's
# distribution carried from look to look in a dictionary, each binomial
# term from the logs of its factors, the fixed rule's exact p and
# Wald's SPRT worked out here. It checks what `vspstudy check` printed.
#   study_power_model.py OUTPUT RULE DIRECTION CHANCE PER_SESSION LOOKS RATE ALPHA [BETA P1]
# LOOKS is a comma-separated list of session counts; RATE the alternative
# on the study's side. Exit 0 when every figure agrees, else 1.
import math
import re
import sys


def terms(n, p):
    """P(X = k) for k = 0..n, each from the logs of its factors."""
    def term(k):
        log = math.lgamma(n + 1) - math.lgamma(k + 1) - math.lgamma(n - k + 1)
        return math.exp(log + k * math.log(p) + (n - k) * math.log1p(-p))
    return [term(k) for k in range(n + 1)]


def fixed_verdict(k, n, chance, alpha, direction):
    pmf = terms(n, chance)
    if direction == "hitting":
        p = sum(pmf[k:])
    elif direction == "missing":
        p = sum(pmf[: k + 1])
    else:
        p = sum(t for t in pmf if t <= pmf[k] * (1 + 1e-7))
    return "effect" if p <= alpha else "on"


def sprt_verdict(k, n, chance, alpha, beta, p1):
    llr = k * math.log(p1 / chance) + (n - k) * math.log((1 - p1) / (1 - chance))
    if llr >= math.log((1 - beta) / alpha):
        return "effect"
    if llr <= math.log(beta / (1 - alpha)):
        return "chance"
    return "on"


def walk(rule, direction, chance, per_session, looks, rate, alpha, beta, p1):
    """Per look: (P(effect there), P(stop for chance there))."""
    dist = {0: 1.0}
    before = 0
    odds = []
    for sessions in looks:
        n = sessions * per_session
        step = terms(n - before, rate)
        moved = {}
        for k, m in dist.items():
            for d, t in enumerate(step):
                moved[k + d] = moved.get(k + d, 0.0) + m * t
        effect = chance_stop = 0.0
        dist = {}
        for k, m in moved.items():
            if rule == "fixed":
                verdict = fixed_verdict(k, n, chance, alpha, direction)
            else:
                verdict = sprt_verdict(k, n, chance, alpha, beta, p1)
            if verdict == "effect":
                effect += m
            elif verdict == "chance":
                chance_stop += m
            else:
                dist[k] = m
        odds.append((effect, chance_stop))
        before = n
    return odds


def printed(output, heading):
    """The (effect, chance) of every look's row in a heading's table, and the row of all."""
    block = output.split(heading, 1)[1].splitlines()[1:]
    if not block or not re.match(r"\s+look\s+sessions\s+(cards|flips)\s+effect", block[0]):
        return [], None
    found, total = [], None
    for line in block[1:]:
        m = re.match(r"\s+\d+\s+\d+\s+\d+\s+([0-9.e+-]+)(?:\s+([0-9.e+-]+))?$", line)
        if not m:
            m = re.match(r"\s+all\s+([0-9.e+-]+)", line)
            total = float(m.group(1)) if m else None
            break
        found.append((float(m.group(1)), float(m.group(2) or 0)))
    return found, total


def agrees(got, want):
    return abs(got - want) <= 6e-4 * abs(want) + 1e-12


def main():
    output = open(sys.argv[1]).read()
    rule, direction = sys.argv[2], sys.argv[3]
    chance, per_session = float(sys.argv[4]), int(sys.argv[5])
    looks = [int(x) for x in sys.argv[6].split(",")]
    rate, alpha = float(sys.argv[7]), float(sys.argv[8])
    beta, p1 = (float(sys.argv[9]), float(sys.argv[10])) if rule == "sprt" else (0, 0)
    status = 0
    for heading, p in (("at a hit rate of", rate), ("the plan's real type I error", chance)):
        want = walk(rule, direction, chance, per_session, looks, p, alpha, beta, p1)
        got, printed_total = printed(output, heading)
        if len(got) != len(want):
            print(f"FAIL: {len(got)} looks printed under '{heading}', the plan has {len(want)}")
            return 1
        for j, ((ge, gc), (we, wc)) in enumerate(zip(got, want)):
            if not (agrees(ge, we) and agrees(gc, wc)):
                print(f"FAIL: look {j + 1} at {p}: printed effect {ge} chance {gc}, the model gives {we:.6g} {wc:.6g}")
                status = 1
        total = sum(e for e, _ in want)
        if printed_total is None or not agrees(printed_total, total):
            print(f"FAIL: overall effect at {p}: printed {printed_total}, the model gives {total:.6g}")
            status = 1
    return status


sys.exit(main())
