// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"
#include "platform/screen.h"

namespace testenv {

namespace {

// A directory of a name no other has, made by this process alone
// (create_directory fails on a name that exists).
std::string MakeFreshDirectory() {
  std::random_device seed;
  std::mt19937_64 names(seed());
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = temp / ("vesp-" + std::to_string(names() % 1000000000000));
    // With an error code, a name that exists or a failed creation returns false instead of
    // throwing, and the loop tries another name.
    std::error_code ec;
    // Forward slashes on every platform let callers append "/NAME".
    if (std::filesystem::create_directory(candidate, ec)) return candidate.generic_string();
  }
  throw std::runtime_error("no temporary directory could be made");
}

void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

// On Windows, setting an empty value removes the variable.
void UnsetVariable(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

}  // namespace

TempDir::TempDir() {
  path_ = MakeFreshDirectory();
  // The old directory and variable must be noted before they are replaced, since the destructor
  // puts them back.
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The optional keeps an unset variable apart from one set to an empty text.
  previousConfig_ = config ? std::optional<std::string>(config) : std::nullopt;
  SetVariable("XDG_CONFIG_HOME", station());
}

TempDir::~TempDir() {
  std::error_code ec;
  // The process leaves the directory first, as Windows does not remove a current directory. The
  // error codes keep these calls from throwing out of the destructor.
  std::filesystem::current_path(previous_, ec);
  if (previousConfig_) {
    SetVariable("XDG_CONFIG_HOME", *previousConfig_);
  } else {
    UnsetVariable("XDG_CONFIG_HOME");
  }
  std::filesystem::remove_all(station(), ec);
  // Read-only directories made by tests are made writable before removal.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
  std::filesystem::remove_all(path_, ec);
}

pc::Headless StartSession(pc::LocalTime start) { return pc::StartHeadless(start); }

// Writes into the working directory, so a TempDir should be alive when this is called.
void InstallColourSetup() {
  WriteFile("VSPSETUP.TBL",
            "\r\n\r\n 501 \r\n 7             14            2             14            4             0 \r\n"
            " 0             1             0             0             0             0 \r\nN\r\n");
  std::string index = "MAIN MENU           ";
  // The explicit length is needed because the bytes include zeros, at the first of which a plain
  // literal would end.
  index += std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8);
  WriteFile("VESPRAN.INX", index);
  WriteFile("VESPRAN.HLP", std::string(70, 'A') + std::string(70, 'B'));
}

// Binary mode keeps "\r\n" as two characters, which the byte comparisons rely on. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

// Finds out whether a directory can be removed while a file in it is open, which differs between
// systems. A file that cannot be created also gives false.
bool OpenFilesLetTheirDirectoryGo(const std::string& dir) {
  std::filesystem::create_directories(dir);
  pc::File open;
  if (open.Open(dir + "/OPEN.TXT", pc::File::Mode::kCreate) != pc::kNoError) return false;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  const bool gone = !ec && !std::filesystem::exists(dir);
  open.Close();
  // Removes what was left behind, which may be possible only after the file is closed.
  std::filesystem::remove_all(dir, ec);
  return gone;
}

// The codes are the double-line frame characters of code page 437: four corners, and one side
// piece just below the top left.
void ExpectFrame(int topRow, int leftCol, int bottomRow, int rightCol) {
  EXPECT_EQ(pc::ScreenChar(topRow, leftCol), 201);
  EXPECT_EQ(pc::ScreenChar(topRow, rightCol), 187);
  EXPECT_EQ(pc::ScreenChar(bottomRow, leftCol), 200);
  EXPECT_EQ(pc::ScreenChar(bottomRow, rightCol), 188);
  EXPECT_EQ(pc::ScreenChar(topRow + 1, leftCol), 186);
}

std::string Row(int row) { return pc::ScreenText(row, 1, 80); }
// Blinking adds 16 to the colour, so a blinking 14 is reported as 30.
int Fg(int row, int col) { return pc::CellAt(row, col).fg + (pc::CellAt(row, col).blink ? 16 : 0); }
int Bg(int row, int col) { return pc::CellAt(row, col).bg; }

}  // namespace testenv
