// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "datafiles/datafiles.h"
#include "mainscreen/mainscreen.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using datafiles::ParseTrialLine;
using datafiles::TrialLine;
using mainscreen::WaitKey;
using values::PrintedNumber;
using values::RoundHalfEven;

namespace plot {

namespace {

constexpr int kForeground = 1;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The name a session's files get: a two-letter test code, six digits, a
// point and a three-character file code. Anything else in a record (a
// directory, a longer or shorter name) is not opened.
bool IsTrialFileName(std::string_view name) {
  if (name.size() != 12 || !IsLetter(name[0]) || !IsLetter(name[1]) || name[8] != '.') return false;
  for (std::size_t k = 2; k < 8; ++k)
    if (!IsDigit(name[k])) return false;
  for (std::size_t k = 9; k < 12; ++k) {
    const unsigned char c = static_cast<unsigned char>(name[k]);
    if (c < ' ' || c == '/' || c == '\\') return false;
  }
  return true;
}

std::string_view NameWithoutDirectory(std::string_view fileName) {
  const std::size_t separator = fileName.find_last_of("/\\");
  return separator == std::string_view::npos ? fileName : fileName.substr(separator + 1);
}

// The file is read in pieces, and of a line only its first part is
// looked at: memory stays small whatever file a record names.
constexpr std::size_t kPieceSize = 1 << 16;
constexpr std::size_t kLongestLine = 1 << 16;

// Opens the trial data file; false when it cannot be opened.
bool OpenTrialData(std::string_view fileName, pc::File& file) {
  return IsTrialFileName(NameWithoutDirectory(fileName)) && file.Open(fileName, pc::File::Mode::kRead) == pc::kNoError;
}

// The running sum of field 3 over the lines the filter keeps, drawn line
// by line.
struct Curve {
  std::int16_t filter = 0;
  std::int32_t points = 0;
  long long runningSum = 0;

  void AddLine(std::string_view text) {
    const std::optional<TrialLine> parsed = ParseTrialLine(text);
    if (!parsed || (filter != 0 && parsed->f[5] != filter)) return;
    const TrialLine& line = *parsed;
    ++points;
    runningSum += line.f[3];
    pc::PlotLineTo(points, static_cast<double>(runningSum), kForeground);
  }
};

void AppendToLine(std::string& line, std::string_view text) {
  line.append(text.substr(0, kLongestLine - std::min(line.size(), kLongestLine)));
}

// Hands every line of the open file to the curve; false when the file
// holds nothing.
bool PlotLines(pc::File& file, Curve& curve) {
  std::string piece(kPieceSize, '\0');
  std::string line;
  std::int64_t offset = 0;
  for (;;) {
    // A read that fails ends the curve as the end of the file does.
    const std::size_t got = file.ReadAt(offset, piece.data(), piece.size()).value_or(0);
    if (got == 0) break;
    pc::CheckInputDuringWork();
    offset += static_cast<std::int64_t>(got);
    std::string_view rest(piece.data(), got);
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      AppendToLine(line, rest.substr(0, end));
      curve.AddLine(line);
      line.clear();
      rest.remove_prefix(end + 1);
    }
    AppendToLine(line, rest);
  }
  if (!line.empty()) curve.AddLine(line);
  return offset > 0;
}

void DrawFrame(std::int32_t width, std::int32_t s, std::string_view title) {
  pc::SetViewport(20, 10, 620, 180);
  pc::SetWindow(0, -s, width, s);
  pc::PrintAt(1, 1, PrintedNumber(s));
  pc::PrintAt(24, 1, PrintedNumber(-s));
  pc::PrintAt(12, 1, "0");
  pc::PrintAt(1, 55, "Trial Scale: 0 -" + PrintedNumber(width));
  pc::PrintAt(1, 20, title);
  pc::PlotLine(0, -s, 0, s, kForeground);
  pc::PlotLine(0, 0, width, 0, kForeground);
  pc::PlotMoveTo(0, 0);
}

}  // namespace

void DrawPlot(std::string_view fileName, std::int32_t trialCount, std::int16_t scale, std::int16_t filter,
              std::string_view title) {
  if (trialCount <= 0) return;
  std::int32_t width = filter == 0 ? trialCount : static_cast<std::int32_t>(RoundHalfEven(trialCount / 2.0));
  if (width == 0) width = 1;
  const std::int32_t s = std::abs(static_cast<std::int32_t>(scale));

  pc::SetScreenMode(pc::ScreenMode::kCga640);
  pc::ArmHelpKey(false);
  DrawFrame(width, s, title);

  Curve curve;
  curve.filter = filter;
  pc::File file;
  if (!OpenTrialData(fileName, file)) {
    pc::PrintAt(3, 55, "Data File Not Found");
  } else if (!PlotLines(file, curve)) {
    pc::PrintAt(2, 55, "Point set incomplete");
  }
  file.Close();
  if (width > curve.points) pc::PrintAt(2, 55, "Point set incomplete");

  pc::PrintAt(24, 20, "press any key to continue...");
  WaitKey();
  pc::SetScreenMode(pc::ScreenMode::kText);
  pc::ArmHelpKey(true);
}

}  // namespace plot
