// A small SVG writer for the report's charts: a document of fixed size with
// its <title> and <desc> (for readers that cannot see the drawing), lines,
// shapes and text, every text and attribute escaped.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace report {

class SvgDocument {
 public:
  using Points = std::vector<std::pair<double, double>>;

  SvgDocument(int width, int height, const std::string& title, const std::string& description);

  void Line(double x1, double y1, double x2, double y2, const std::string& stroke, double width = 1,
            const std::string& dash = "");
  void Rect(double x, double y, double w, double h, const std::string& fill, const std::string& stroke = "none");
  void Circle(double cx, double cy, double r, const std::string& fill, const std::string& stroke = "none");
  void Polyline(const Points& points, const std::string& stroke, double width = 1, const std::string& dash = "");
  void Polygon(const Points& points, const std::string& fill, const std::string& stroke = "none");
  // Text on its baseline at (x, y); anchor is start, middle or end.
  void Text(double x, double y, const std::string& text, double size = 12, const char* anchor = "start",
            const std::string& fill = "#111", bool bold = false);
  // The same, turned a quarter to the left about (x, y).
  void VerticalText(double x, double y, const std::string& text, double size = 12);

  // The whole document.
  std::string Finish() const;

  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_, height_;
  std::string head_, body_;
};

// A number as SVG writes it: at most two decimals, no "-0".
std::string SvgNumber(double value);

}  // namespace report
