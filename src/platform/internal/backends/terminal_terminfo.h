// What the terminal's terminfo entry (through libtinfo) adds: the key
// sequences this terminal sends, and whether it has 24-bit colour.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pc::term {

struct TerminfoFacts {
  // Sequence and the PC key text it stands for.
  std::vector<std::pair<std::string, std::string>> keys;
  bool trueColor = false;        // the RGB or Tc flag
  bool backgroundErase = false;  // bce: erasing fills with the current background
  int colors = 0;                // the number of colours, 0 when not given
};

// Reads the entry named by TERM; empty facts when there is none.
TerminfoFacts ReadTerminfo(int fd);

}  // namespace pc::term
