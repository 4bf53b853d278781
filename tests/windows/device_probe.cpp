// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a hardware generator as the tester does, for the run that feeds a
// COM port from Linux (com_port.sh).
//   device_probe bytes PATH N   prints "open", then the first N bytes read
//                               (hex) or "failed: WHY"
//   device_probe source PATH    prints "open", the start-up test's outcome
//                               ("passed" or "failed: WHY"), then, when it
//                               passed, flips drawn until the source fails
//                               ("then: WHY")
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "random/flips.h"
#include "random/random.h"

using rnd::MaskWords;

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int Bytes(const std::string& path, std::size_t n) {
  const pc::TextResult<std::unique_ptr<rnd::ByteReader>> reader = rnd::OpenDeviceReader(path);
  if (!reader) {
    Say("failed: " + reader.error());
    return 1;
  }
  Say("open");
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t have = 0; have < n;) {
    const pc::TextResult<std::size_t> got = (*reader)->Read(bytes.data() + have, n - have);
    if (!got) {
      Say("failed: " + got.error());
      return 1;
    }
    have += *got;
  }
  std::string hex;
  for (const std::uint8_t b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  Say(hex);
  return 0;
}

int Source(const std::string& path) {
  const pc::TextResult<rnd::SourceChoice> choice = rnd::ParseSourceChoice("device:" + path);
  if (!choice) {
    Say("failed: " + choice.error());
    return 2;
  }
  const pc::TextResult<std::unique_ptr<rnd::Source>> opened = rnd::OpenSource(*choice);
  if (!opened) {
    Say("failed: " + opened.error());
    return 1;
  }
  rnd::Source& source = **opened;
  Say("open");
  if (const pc::TextResult<> tested = rnd::RunStartupTest(source); !tested) {
    Say("failed: " + tested.error());
    return 1;
  }
  Say("passed");
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(MaskWords(4096)));
  while (source.FlipMasks(masks.data(), 4096)) {
  }
  Say("then: " + source.Failure());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "bytes") == 0) return Bytes(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (argc == 3 && std::strcmp(argv[1], "source") == 0) return Source(argv[2]);
  std::fprintf(stderr, "usage: device_probe bytes PATH N | device_probe source PATH\n");
  return 2;
}
