// SPDX-License-Identifier: GPL-3.0-or-later
// The help viewer reading a topic: any help file and any line range of
// the index show in the box without a crash, and leave the screen under
// the box as it was. The input is the first and last line (4 bytes each,
// as in an index record) followed by the bytes of VESPRAN.HLP.
#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "fuzzsupport.h"
#include "platform/internal/backends/headless.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace {

std::string WholeScreen() {
  std::string cells;
  for (int row = 1; row <= 25; ++row) cells += pc::ScreenText(row, 1, 80);
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::string_view bytes = fuzz::Bytes(data, size);
  fuzz::PutFile(std::string(kHelpTextName), bytes.substr(8));
  pc::Headless h = pc::StartHeadless();
  Palette colors;
  for (ColorPair& pair : colors.pairs) pair = {7, 0};
  const HelpIndex index{fuzz::WorkDirectory(), {{std::string(20, ' '), GetInt32(bytes, 0), GetInt32(bytes, 4)}}};
  h.keys.Key("\x1b");
  std::string before = WholeScreen();
  try {
    ShowHelp(colors, index, "");
  } catch (const pc::InputClosed&) {
    fuzz::Require(false, "the viewer did not close on Esc");
  }
  std::string after = WholeScreen();
  fuzz::Require(after.substr(0, 19 * 80) == before.substr(0, 19 * 80), "the screen under the box was not restored");
  return 0;
}
