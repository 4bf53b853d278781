#!/usr/bin/env python3
"""Checks a directory written by the HTML report.

Every .html page must be an HTML5 document whose elements are balanced
(void elements aside), with no script, no reference to the network, and
links and images that resolve to files inside the report. Every .svg must
parse as XML with an SVG root holding a <title> and a <desc>.
Exit status 0 when all is well, 1 with the faults on stderr.
"""
import html.parser
import os
import sys
import urllib.parse
import xml.etree.ElementTree as ET

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
SVG = "{http://www.w3.org/2000/svg}"


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.faults, self.references, self.tags = [], [], [], []

    def handle_decl(self, decl):
        self.tags.append("!" + decl.lower())

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "script" or any(name.startswith("on") for name, _ in attrs):
            self.faults.append("script in <%s>" % tag)
        for name, value in attrs:
            if name in ("href", "src") and value is not None:
                self.references.append(value)
        if tag not in VOID:
            self.stack.append((tag, self.getpos()))

    def handle_startendtag(self, tag, attrs):
        self.faults.append("self-closing <%s/>" % tag)

    def handle_endtag(self, tag):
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
    sys.exit(main(sys.argv[1]))
