// SPDX-License-Identifier: GPL-3.0-or-later
// A small SVG writer for the report's pictures: elements appended to one
// string as they are made, coordinates rounded to a tenth of a pixel, text
// as <text> elements (selectable, searchable) whose look comes from CSS
// classes, and a <title> and <desc> for readers who cannot see the picture.
// The same drawing is written inline in a page (styled by the page's
// stylesheet) or as a file of its own (with the rules in a <style>).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace report {

struct SvgPoint {
  double x = 0, y = 0;
};

// How a picture is written: inline in an HTML page, or as an .svg file.
enum class SvgForm { kInline, kFile };

struct SvgHeader {
  double width = 0, height = 0;  // the picture's size in CSS pixels (its viewBox)
  std::string className;         // class of the root, which the stylesheet's rules name
  std::string title, description;
  std::string idPrefix;  // put before every id, so that several pictures can share a page
  std::string style;     // the stylesheet's rules, written in a <style> of a kFile picture
};

// A path's "d" data: moves, lines and closings, a line to the point it
// stands at already left out.
class SvgPath {
 public:
  SvgPath& MoveTo(SvgPoint point);
  SvgPath& LineTo(SvgPoint point);
  SvgPath& Close();
  const std::string& Data() const { return data_; }
  bool Empty() const { return data_.empty(); }

 private:
  std::string data_;
  std::string lastX_, lastY_;
};

enum class SvgAnchor { kStart, kMiddle, kEnd };

// Attributes as name and value; values are escaped as they are written.
using SvgAttributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

class SvgWriter {
 public:
  SvgWriter(SvgForm form, const SvgHeader& header);

  // An element with children: Open, the children, then Close.
  void Open(std::string_view tag, SvgAttributes attributes = {});
  void Close();
  // An element without children.
  void Empty(std::string_view tag, SvgAttributes attributes = {});

  // <defs>: definitions that the picture's elements refer to by Id.
  void OpenDefs() { Open("defs"); }
  // The id of a definition, with the picture's prefix; Ref gives "#id", Url "url(#id)".
  std::string Id(std::string_view name) const { return prefix_ + std::string(name); }
  std::string Ref(std::string_view name) const { return "#" + Id(name); }
  std::string Url(std::string_view name) const { return "url(#" + Id(name) + ")"; }

  void Line(SvgPoint from, SvgPoint to, std::string_view className);
  void Rect(SvgPoint corner, double width, double height, std::string_view className);
  void Polyline(std::span<const SvgPoint> points, std::string_view className);
  void Path(const SvgPath& path, std::string_view className);
  // A definition placed again with its top left corner at `at`.
  void Use(std::string_view name, SvgPoint at, std::string_view className = {});
  // Text on its baseline at `at`. The size is an attribute of the element
  // (or, with 0, of the group it is in), since it is part of the layout: the
  // stylesheet gives the font, its weight and colour.
  // A rotation turns it about `at`, in degrees, clockwise.
  void Text(SvgPoint at, std::string_view text, std::string_view className, SvgAnchor anchor = SvgAnchor::kStart,
            double fontSize = 0, double rotation = 0);

  // The picture, its elements closed.
  std::string Finish();

 private:
  void Attribute(std::string_view name, std::string_view value);
  void CoordinateAttribute(std::string_view name, double value);

  std::string out_;
  std::string prefix_;
  std::vector<std::string> open_;  // tags of the open elements, innermost last
};

// A coordinate or length as the picture writes it: at most one decimal,
// no trailing zero, no "-0".
std::string SvgNumber(double value);

}  // namespace report
