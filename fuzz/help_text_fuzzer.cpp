// Reading a topic's lines: any help file and any line range give at most
// 100 lines of 70 bytes, and no lines for a range that runs backwards.
#include "fuzzsupport.h"
#include "tables/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::string_view bytes = fuzz::Bytes(data, size);
  std::int32_t first = GetInt32(bytes, 0), last = GetInt32(bytes, 4);
  fuzz::PutFile("VESPRAN.HLP", bytes.substr(8));
  RecordFile file;
  fuzz::Require(file.Open(fuzz::WorkDirectory() + "VESPRAN.HLP", kHelpLineLength) == 0, "cannot open");
  std::vector<std::string> lines;
  int err = ReadHelpLines(file, first, last, lines);
  fuzz::Require(err == 0 || (err == 63 && first < 1), "unexpected error");
  fuzz::Require(lines.size() <= 100, "more than 100 lines");
  if (first > last) fuzz::Require(lines.empty(), "lines for a backward range");
  for (const std::string& line : lines) fuzz::Require(line.size() == 70, "line not 70 bytes");
  return 0;
}
