#include "report/svg.h"

#include <charconv>
#include <cmath>

#include "report/html_text.h"

namespace report {

namespace {

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + EscapeMarkup(value) + "\"";
}

std::string PointList(const SvgDocument::Points& points) {
  std::string text;
  for (const auto& [x, y] : points) text += (text.empty() ? "" : " ") + SvgNumber(x) + "," + SvgNumber(y);
  return text;
}

std::string Stroke(const std::string& stroke, double width, const std::string& dash) {
  return Attribute("stroke", stroke) + Attribute("stroke-width", SvgNumber(width)) +
         (dash.empty() ? "" : Attribute("stroke-dasharray", dash));
}

}  // namespace

std::string SvgNumber(double value) {
  if (!std::isfinite(value)) return "0";
  double rounded = std::round(value * 100) / 100;
  if (rounded == 0) rounded = 0;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, rounded).ptr;
  return std::string(text, end);
}

SvgDocument::SvgDocument(int width, int height, const std::string& title, const std::string& description)
    : width_(width), height_(height) {
  head_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
          std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
          std::to_string(width) + " " + std::to_string(height) +
          "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n<title>" + EscapeMarkup(title) + "</title>\n<desc>" +
          EscapeMarkup(description) + "</desc>\n";
  Rect(0, 0, width, height, "#fff");
}

void SvgDocument::Line(double x1, double y1, double x2, double y2, const std::string& stroke, double width,
                       const std::string& dash) {
  body_ += "<line" + Attribute("x1", SvgNumber(x1)) + Attribute("y1", SvgNumber(y1)) + Attribute("x2", SvgNumber(x2)) +
           Attribute("y2", SvgNumber(y2)) + Stroke(stroke, width, dash) + "/>\n";
}

void SvgDocument::Rect(double x, double y, double w, double h, const std::string& fill, const std::string& stroke) {
  body_ += "<rect" + Attribute("x", SvgNumber(x)) + Attribute("y", SvgNumber(y)) + Attribute("width", SvgNumber(w)) +
           Attribute("height", SvgNumber(h)) + Attribute("fill", fill) + Attribute("stroke", stroke) + "/>\n";
}

void SvgDocument::Circle(double cx, double cy, double r, const std::string& fill, const std::string& stroke) {
  body_ += "<circle" + Attribute("cx", SvgNumber(cx)) + Attribute("cy", SvgNumber(cy)) + Attribute("r", SvgNumber(r)) +
           Attribute("fill", fill) + Attribute("stroke", stroke) + "/>\n";
}

void SvgDocument::Polyline(const Points& points, const std::string& stroke, double width, const std::string& dash) {
  body_ += "<polyline" + Attribute("points", PointList(points)) + Attribute("fill", "none") +
           Stroke(stroke, width, dash) + "/>\n";
}

void SvgDocument::Polygon(const Points& points, const std::string& fill, const std::string& stroke) {
  body_ += "<polygon" + Attribute("points", PointList(points)) + Attribute("fill", fill) + Attribute("stroke", stroke) +
           "/>\n";
}

void SvgDocument::Text(double x, double y, const std::string& text, double size, const char* anchor,
                       const std::string& fill, bool bold) {
  body_ += "<text" + Attribute("x", SvgNumber(x)) + Attribute("y", SvgNumber(y)) +
           Attribute("font-size", SvgNumber(size)) + Attribute("text-anchor", anchor) + Attribute("fill", fill) +
           (bold ? Attribute("font-weight", "bold") : "") + ">" + EscapeMarkup(text) + "</text>\n";
}

void SvgDocument::VerticalText(double x, double y, const std::string& text, double size) {
  body_ += "<text" + Attribute("x", SvgNumber(x)) + Attribute("y", SvgNumber(y)) +
           Attribute("font-size", SvgNumber(size)) + Attribute("text-anchor", "middle") + Attribute("fill", "#111") +
           Attribute("transform", "rotate(-90 " + SvgNumber(x) + " " + SvgNumber(y) + ")") + ">" +
           EscapeMarkup(text) + "</text>\n";
}

std::string SvgDocument::Finish() const { return head_ + body_ + "</svg>\n"; }

}  // namespace report
