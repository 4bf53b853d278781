#include "platform/program.h"
#include "vssetup3/installer.h"

int main(int argc, char** argv) {
  return pc::RunProgram(argc, argv, "vssetup3", InstallerMain, pc::LastScreen::kHoldInWindow);
}
