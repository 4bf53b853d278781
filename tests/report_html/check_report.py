#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks a directory written by the HTML report, or a screenshot of a page.

check_report.py DIR: every .html page must be an HTML5 document whose
elements are balanced (void elements aside), with no script, no reference to
the network, and links and images that resolve to files inside the report.
Every .svg must parse as XML with an SVG root holding a <title> and a <desc>,
and so must every <svg> drawn in a page (where, as foreign content, its
elements may close themselves).

check_report.py --screenshot FILE.png: the screenshot must show a plot, that
is a few hundred pixels in the colours of the plot's traces.

Exit status 0 when all is well, 1 with the faults on stderr.
"""
import html.parser
import os
import struct
import sys
import urllib.parse
import xml.etree.ElementTree as ET
import zlib

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
SVG = "{http://www.w3.org/2000/svg}"


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.faults, self.references, self.tags = [], [], [], []
        self.svg_depth, self.svg_children = 0, []

    def handle_decl(self, decl):
        self.tags.append("!" + decl.lower())

    def handle_starttag(self, tag, attrs):
        if tag == "svg":
            self.svg_depth += 1
            self.svg_children.append(set())
        elif self.svg_depth:
            self.svg_children[-1].add(tag)
        else:
            self.tags.append(tag)
        if tag == "script" or any(name.startswith("on") for name, _ in attrs):
            self.faults.append("script in <%s>" % tag)
        for name, value in attrs:
            if name in ("href", "src") and value is not None:
                self.references.append(value)
        if tag not in VOID:
            self.stack.append((tag, self.getpos()))

    def handle_startendtag(self, tag, attrs):
        if not self.svg_depth:
            self.faults.append("self-closing <%s/>" % tag)
        elif tag == "script" or any(name.startswith("on") for name, _ in attrs):
            self.faults.append("script in <%s>" % tag)

    def handle_endtag(self, tag):
        if tag == "svg" and self.svg_depth:
            self.svg_depth -= 1
        if not self.stack or self.stack[-1][0] != tag:
            self.faults.append("</%s> at line %d does not close %s" % (tag, self.getpos()[0], self.stack[-1:] or "anything"))
            return
        self.stack.pop()


def check_page(root, path):
    with open(path, encoding="utf-8") as f:  # must be UTF-8
        text = f.read()
    page = Page()
    page.feed(text)
    page.close()
    faults = list(page.faults)
    if page.stack:
        faults.append("unclosed: %s" % page.stack)
    for children in page.svg_children:
        for child in ("title", "desc"):
            if child not in children:
                faults.append("an <svg> without <%s>" % child)
    if page.tags[:2] != ["!doctype html", "html"]:
        faults.append("does not begin with <!DOCTYPE html><html>")
    for tag in ("head", "title", "body", "main"):
        if page.tags.count(tag) != 1:
            faults.append("%d <%s> elements" % (page.tags.count(tag), tag))
    for ref in page.references:
        parts = urllib.parse.urlsplit(ref)
        if parts.scheme or parts.netloc:
            faults.append("reference outside the report: " + ref)
            continue
        target = os.path.realpath(os.path.join(os.path.dirname(path), urllib.parse.unquote(parts.path)))
        if not target.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(target):
            faults.append("broken reference: " + ref)
    return faults


def check_svg(path):
    try:
        svg = ET.parse(path).getroot()
    except ET.ParseError as error:
        return ["not XML: %s" % error]
    faults = []
    if svg.tag != SVG + "svg":
        faults.append("root is " + svg.tag)
    for child in ("title", "desc"):
        element = svg.find(SVG + child)
        if element is None or not (element.text or "").strip():
            faults.append("no <%s>" % child)
    return faults


# The colours of the traces: all trials or cards, HIGH, LOW, baseline.
TRACE_COLOURS = [(31, 79, 156), (191, 56, 43), (31, 133, 74), (125, 61, 153)]


def unfilter(kind, line, previous, channels):
    """One scan line of a PNG with its filter undone."""
    if kind == 0:
        return bytes(line)
    if kind == 2:
        return bytes((a + b) & 0xFF for a, b in zip(line, previous))
    out = bytearray(line)
    for i in range(len(out)):
        left = out[i - channels] if i >= channels else 0
        if kind == 1:
            out[i] = (out[i] + left) & 0xFF
        elif kind == 3:
            out[i] = (out[i] + (left + previous[i]) // 2) & 0xFF
        else:
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            out[i] = (out[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
    return bytes(out)


def png_rows(path):
    """The rows of an 8-bit, non-interlaced RGB or RGBA PNG as lists of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unexpected PNG layout")
    channels = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(b"".join(chunks)), width * channels
    previous, rows = bytes(stride), []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        line = unfilter(kind, line, previous, channels)
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return rows


def check_screenshot(path):
    traced = 0
    for row in png_rows(path):
        for pixel in row:
            if any(all(abs(a - b) <= 20 for a, b in zip(pixel, colour)) for colour in TRACE_COLOURS):
                traced += 1
    if traced < 300:
        print("%s: %d pixels in the colours of the traces" % (path, traced), file=sys.stderr)
        return 1
    print("%s: %d pixels of the traces" % (path, traced))
    return 0


def main(root):
    count, failed = 0, False
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith(".html"):
                faults = check_page(root, path)
            elif name.endswith(".svg"):
                faults = check_svg(path)
            else:
                continue
            count += 1
            for fault in faults:
                failed = True
                print("%s: %s" % (os.path.relpath(path, root), fault), file=sys.stderr)
    if count == 0:
        print("no pages in " + root, file=sys.stderr)
        return 1
    print("%d pages and plots checked" % count)
    return 1 if failed else 0


if __name__ == "__main__":
    if sys.argv[1] == "--screenshot":
        sys.exit(check_screenshot(sys.argv[2]))
    sys.exit(main(sys.argv[1]))
