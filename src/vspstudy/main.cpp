// SPDX-License-Identifier: GPL-3.0-or-later
// vspstudy: study protocols written, checked and sealed before the data,
// their progress, and their looks taken only where the plan puts them.
#include <iostream>

#include "confirm/confirm.h"

int main(int argc, char** argv) { return confirm::RunStudyProgram(argc, argv, std::cout, std::cerr); }
