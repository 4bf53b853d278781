// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program.h"
#include "vssetup3/installer.h"

using vssetup3::InstallerMain;

int main(int argc, char** argv) {
  return pc::RunProgram(argc, argv, "vssetup3", InstallerMain,
                        "The Vespran Tester's installer: asks for the program and data directories\n"
                        "and writes VSPSETUP.TBL and SESSION.TBL for vsptest3.",
                        pc::LastScreen::kHoldInWindow);
}
