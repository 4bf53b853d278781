// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/svg.h"

#include <charconv>
#include <cmath>

#include "report/html_text.h"

namespace report {

std::string SvgNumber(double value) {
  const double tenths = std::round(value * 10);
  if (!std::isfinite(tenths)) return "0";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, tenths / 10, std::chars_format::fixed, 1).ptr;
  std::string number(text, end);
  if (number.ends_with(".0")) number.resize(number.size() - 2);
  return number == "-0" ? "0" : number;
}

SvgPath& SvgPath::MoveTo(SvgPoint point) {
  lastX_ = SvgNumber(point.x);
  lastY_ = SvgNumber(point.y);
  data_ += "M" + lastX_ + " " + lastY_;
  return *this;
}

SvgPath& SvgPath::LineTo(SvgPoint point) {
  std::string x = SvgNumber(point.x), y = SvgNumber(point.y);
  if (x == lastX_ && y == lastY_) return *this;
  data_ += "L" + x + " " + y;
  lastX_ = std::move(x);
  lastY_ = std::move(y);
  return *this;
}

SvgPath& SvgPath::Close() {
  data_ += "Z";
  return *this;
}

SvgWriter::SvgWriter(SvgForm form, const SvgHeader& header) : prefix_(header.idPrefix) {
  if (form == SvgForm::kFile) out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string width = SvgNumber(header.width), height = SvgNumber(header.height);
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  Attribute("class", header.className);
  Attribute("width", width);
  Attribute("height", height);
  Attribute("viewBox", "0 0 " + width + " " + height);
  Attribute("role", "img");
  Attribute("aria-labelledby", Id("title") + " " + Id("desc"));
  out_ += ">\n";
  open_.push_back("svg");
  out_ += "<title id=\"" + EscapeMarkup(Id("title")) + "\">" + EscapeMarkup(header.title) + "</title>\n";
  out_ += "<desc id=\"" + EscapeMarkup(Id("desc")) + "\">" + EscapeMarkup(header.description) + "</desc>\n";
  if (form == SvgForm::kFile && !header.style.empty()) out_ += "<style>\n" + header.style + "</style>\n";
}

void SvgWriter::Attribute(std::string_view name, std::string_view value) {
  if (value.empty()) return;
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  out_ += EscapeMarkup(value);
  out_ += '"';
}

void SvgWriter::CoordinateAttribute(std::string_view name, double value) { Attribute(name, SvgNumber(value)); }

void SvgWriter::Open(std::string_view tag, SvgAttributes attributes) {
  out_ += '<';
  out_ += tag;
  for (const auto& [name, value] : attributes) Attribute(name, value);
  out_ += ">\n";
  open_.emplace_back(tag);
}

void SvgWriter::Close() {
  if (open_.size() <= 1) return;  // the root closes in Finish
  out_ += "</" + open_.back() + ">\n";
  open_.pop_back();
}

void SvgWriter::Empty(std::string_view tag, SvgAttributes attributes) {
  out_ += '<';
  out_ += tag;
  for (const auto& [name, value] : attributes) Attribute(name, value);
  out_ += "/>\n";
}

void SvgWriter::Line(SvgPoint from, SvgPoint to, std::string_view className) {
  out_ += "<line";
  CoordinateAttribute("x1", from.x);
  CoordinateAttribute("y1", from.y);
  CoordinateAttribute("x2", to.x);
  CoordinateAttribute("y2", to.y);
  Attribute("class", className);
  out_ += "/>\n";
}

void SvgWriter::Rect(SvgPoint corner, double width, double height, std::string_view className) {
  out_ += "<rect";
  CoordinateAttribute("x", corner.x);
  CoordinateAttribute("y", corner.y);
  CoordinateAttribute("width", width);
  CoordinateAttribute("height", height);
  Attribute("class", className);
  out_ += "/>\n";
}

void SvgWriter::Polyline(std::span<const SvgPoint> points, std::string_view className) {
  std::string data;
  for (const SvgPoint& point : points) {
    if (!data.empty()) data += ' ';
    data += SvgNumber(point.x) + "," + SvgNumber(point.y);
  }
  out_ += "<polyline";
  Attribute("points", data);
  Attribute("class", className);
  out_ += "/>\n";
}

void SvgWriter::Path(const SvgPath& path, std::string_view className) {
  if (path.Empty()) return;
  out_ += "<path";
  Attribute("d", path.Data());
  Attribute("class", className);
  out_ += "/>\n";
}

void SvgWriter::Use(std::string_view name, SvgPoint at, std::string_view className) {
  out_ += "<use";
  Attribute("href", Ref(name));
  CoordinateAttribute("x", at.x);
  CoordinateAttribute("y", at.y);
  Attribute("class", className);
  out_ += "/>\n";
}

void SvgWriter::Text(SvgPoint at, std::string_view text, std::string_view className, SvgAnchor anchor, double fontSize,
                     double rotation) {
  out_ += "<text";
  CoordinateAttribute("x", at.x);
  CoordinateAttribute("y", at.y);
  Attribute("class", className);
  if (anchor == SvgAnchor::kMiddle) Attribute("text-anchor", "middle");
  if (anchor == SvgAnchor::kEnd) Attribute("text-anchor", "end");
  if (fontSize > 0) CoordinateAttribute("font-size", fontSize);
  if (rotation != 0) {
    Attribute("transform", "rotate(" + SvgNumber(rotation) + " " + SvgNumber(at.x) + " " + SvgNumber(at.y) + ")");
  }
  out_ += '>';
  out_ += EscapeMarkup(text);
  out_ += "</text>\n";
}

std::string SvgWriter::Finish() {
  while (open_.size() > 1) Close();
  if (!open_.empty()) {
    out_ += "</svg>\n";
    open_.clear();
  }
  return std::move(out_);
}

}  // namespace report
