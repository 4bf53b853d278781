// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the headless tests.
#pragma once

#include <optional>
#include <string>

#include "platform/internal/backends/headless.h"
#include "values/colors.h"

namespace testenv {

// A fresh temporary directory that is the current directory while the
// object lives, with a configuration directory of its own beside it
// (XDG_CONFIG_HOME while it lives): the station key and journals file of
// the sessions a test journals.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // The path of a file inside it.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string station() const { return path_ + "-station"; }

 private:
  std::string path_;
  std::string previous_;
  std::optional<std::string> previousConfig_;
};

// The colours of a colour installation.
inline constexpr Palette kColours{
    {ColorPair{7, 0}, ColorPair{14, 1}, ColorPair{2, 0}, ColorPair{14, 0}, ColorPair{4, 0}, ColorPair{0, 0}}};

// A fresh headless PC, its clock standing at start.
pc::Headless StartSession(pc::LocalTime start = pc::LocalTime{1990, 5, 3, 12, 0, 0, 0});

// A colour installation in the current directory (both directories empty)
// with a one-topic help file: "MAIN MENU", lines 1 and 2 of 70 "A"s and
// "B"s, so that start-up asks nothing.
void InstallColourSetup();

// File helpers.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
// Whether the host removes a directory while a file in it is open (POSIX
// does; Windows keeps the directory), tried on a directory dir made and
// removed for it.
bool OpenFilesLetTheirDirectoryGo(const std::string& dir);

// Checks the double-line frame's corners on the given rows and columns,
// and its left edge on the row below the top.
void ExpectFrame(int topRow, int leftCol, int bottomRow, int rightCol);

// The text of a whole row (80 cells) and the colours of a cell.
std::string Row(int row);
int Fg(int row, int col);
int Bg(int row, int col);

}  // namespace testenv
