#include "platform/program.h"
#include "vsptest3/mainmenu.h"

int main(int argc, char** argv) {
  return pc::RunProgram(argc, argv, "vsptest3", MainMenu,
                        "The Vespran Tester: card-guessing tests (clairvoyance, precognition,\n"
                        "telepathy), a psychokinesis test, baseline runs and plots of recorded sessions.\n"
                        "Its settings are read from VSPSETUP.TBL in the current directory.");
}
