#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks on a screenshot of an xterm showing a graphics screen of the
tester, from what a CGA monitor showed: the picture 4:3 (the 640 mode's
pixels 2.4 times as tall as wide, the 320 mode's 1.2 times), centred in the
terminal's rows above the last, the background colour all around it, and
in the braille fallback no dots beside the labels.

The terminal's text area starts at the screenshot's top-left pixel.

usage: picture_checks.py CHECK SHOT.ppm COLUMNS ROWS CELL_WIDTH CELL_HEIGHT
  CHECK: plot (the baseline plot as a sixel picture), cards (the card
  screen as a sixel picture, blue background), braille (the baseline plot
  in braille cells), palette (the main menu in a terminal with 256
  colours but not 24-bit colour).
Prints what it measured; exits 1 with the reason when a check fails.
"""
import sys

TOLERANCE = 2  # pixels


class Shot:
    def __init__(self, path):
        data = open(path, "rb").read()
        fields, at = [], 0
        while len(fields) < 4:  # P6 width height maxval, blank-separated
            while data[at : at + 1].isspace():
                at += 1
            end = at
            while not data[end : end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[at + 1 :]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i : i + 3])


def near(a, b, slack=12):
    return all(abs(p - q) <= slack for p, q in zip(a, b))


def fail(reason):
    print("FAIL: " + reason)
    sys.exit(1)


def expect(what, measured, expected, tolerance=TOLERANCE):
    print(f"{what}: {measured} (expected {expected})")
    if abs(measured - expected) > tolerance:
        fail(f"{what} is {measured}, expected {expected} +- {tolerance}")


def longest_runs(shot, lit, width, height, vertical):
    """For each column (vertical) or row: (length, first, last) of its
    longest run of lit pixels within the terminal's area."""
    runs = []
    outer, inner = (width, height) if vertical else (height, width)
    for a in range(outer):
        best, start = (0, 0, 0), None
        for b in range(inner + 1):
            on = b < inner and lit(*((a, b) if vertical else (b, a)))
            if on and start is None:
                start = b
            if not on and start is not None:
                best = max(best, (b - start, start, b - 1))
                start = None
        runs.append(best)
    return runs


def margin_is_background(shot, background, box, width, height):
    """Every pixel of the terminal outside box (x0, y0, x1, y1, half-open,
    widened by the tolerance) has the background colour."""
    x0, y0, x1, y1 = box[0] - TOLERANCE, box[1] - TOLERANCE, box[2] + TOLERANCE, box[3] + TOLERANCE
    for y in range(height):
        for x in range(width):
            if x0 <= x < x1 and y0 <= y < y1:
                continue
            if not near(shot.at(x, y), background):
                fail(f"margin pixel ({x}, {y}) is {shot.at(x, y)}, not the background {background}")
    print(f"margin outside {box}: all {background}")


def check_plot(shot, width, height, area_height):
    black = (0, 0, 0)
    lit = lambda x, y: sum(shot.at(x, y)) > 3 * 128
    columns = longest_runs(shot, lit, width, area_height, True)
    rows = longest_runs(shot, lit, width, area_height, False)
    axis_x = max(range(width), key=lambda x: columns[x][0])
    zero_y = max(range(area_height), key=lambda y: rows[y][0])
    axis_length, axis_top, _ = columns[axis_x]
    zero_length, zero_left, zero_right = rows[zero_y]
    # The axis runs from row 10 to row 180 (171 rows), the zero line from
    # column 20 to column 620 (601 columns), of 640 x 200.
    left = (width - 640) // 2
    top = (area_height - 480) // 2
    expect("axis column", axis_x, left + 20)
    expect("zero line's left end", zero_left, axis_x, 1)
    expect("gap left of the axis minus gap right of the zero line", axis_x - (width - 1 - zero_right), 1)
    expect("zero line length", zero_length, 601)
    expect("axis length (171 rows at 2.4 pixels each: 4:3)", axis_length, round(171 * 2.4))
    expect("axis top", axis_top, top + 24)
    margin_is_background(shot, black, (axis_x - 20, axis_top - 24, axis_x + 620, axis_top - 24 + 480), width, height)


def check_cards(shot, width, height, area_height):
    blue = (0, 0, 170)
    lit = lambda x, y: not near(shot.at(x, y), blue, 40)
    columns = longest_runs(shot, lit, width, area_height, True)
    rows = longest_runs(shot, lit, width, area_height, False)
    # The first card's frame: x 0, rows 12 to 77 of 320 x 200; its top
    # edge, x 0 to 55, at row 12 (2.4 pixel rows each from 28.8).
    frame_columns = [x for x in range(width) if columns[x][0] > 140]
    left = frame_columns[0]
    top_edge = min(y for y in range(area_height) if rows[y][0] > 100)
    expect("first card's left edge", left, (width - 640) // 2)
    expect("first card's top edge", top_edge, (area_height - 480) // 2 + 29)
    picture_top = top_edge - 29
    # The ring of the fifth card (x 251 to 306): as wide as it is tall.
    x0, x1 = left + 2 * (251 + 4), left + 2 * (306 - 3)
    y0, y1 = picture_top + round(2.4 * (12 + 4)), picture_top + round(2.4 * (77 - 3))
    ring = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if lit(x, y)]
    if not ring:
        fail("no ring in the fifth card")
    ring_width = max(x for x, _ in ring) - min(x for x, _ in ring) + 1
    ring_height = max(y for _, y in ring) - min(y for _, y in ring) + 1
    expect("ring height (round: its width)", ring_height, ring_width)
    margin_is_background(shot, blue, (left, picture_top, left + 640, picture_top + 480), width, height)


def check_braille(shot, columns, rows, cell_width, cell_height):
    black = (0, 0, 0)
    # The 640 x 200 screen in 30 rows takes 96 columns (the 80 x 25 shape);
    # the axis (x 20) is in column 20 * 96 / 640 = 3. Row 1 lies between the
    # labels of row 0 and the plot area; row 27 between the plot area and
    # the labels of row 28: both hold only the axis.
    used = rows * 80 // 25
    axis = 20 * used // 640
    for row in (1, rows - 3):
        for y in range(row * cell_height, (row + 1) * cell_height):
            for x in range(used * cell_width):
                if x // cell_width == axis:
                    continue
                if not near(shot.at(x, y), black):
                    fail(f"a dot in row {row}, column {x // cell_width} (pixel {x}, {y})")
        print(f"row {row}: only the axis")
    label = [(x, y) for y in range(cell_height) for x in range(22 * cell_width, 31 * cell_width)]
    if not any(not near(shot.at(x, y), black) for x, y in label):
        fail("no BASE LINE label in row 0")
    print("row 0: the labels")


def check_palette(shot, rows, cell_width, cell_height):
    # The banner (row 0) and the key legend (row 23) are on the PC's blue,
    # 0000AA; the 256-colour palette's nearest is its cube entry 19,
    # 0000AF (the cube's levels are 0, 95, 135, 175, 215, 255).
    # The middle of a blank cell of each (clear of a terminal's own margin).
    for row, column in ((0, 2), (rows - 2, 40)):
        x, y = column * cell_width + cell_width // 2, row * cell_height + cell_height // 2
        if not near(shot.at(x, y), (0, 0, 175), 2):
            fail(f"row {row} is {shot.at(x, y)} at ({x}, {y}), not the palette's 0000AF")
        print(f"row {row}: {shot.at(x, y)}")


def main():
    check, path = sys.argv[1], sys.argv[2]
    columns, rows, cell_width, cell_height = (int(a) for a in sys.argv[3:7])
    shot = Shot(path)
    width, height = columns * cell_width, rows * cell_height
    if shot.width < width or shot.height < height:
        fail(f"screenshot {shot.width}x{shot.height} smaller than the terminal {width}x{height}")
    area_height = (rows - 1) * cell_height
    if check == "plot":
        check_plot(shot, width, height, area_height)
    elif check == "cards":
        check_cards(shot, width, height, area_height)
    elif check == "braille":
        check_braille(shot, columns, rows, cell_width, cell_height)
    elif check == "palette":
        check_palette(shot, rows, cell_width, cell_height)
    else:
        fail("unknown check " + check)
    print("PASS: " + check)


if __name__ == "__main__":
    main()
