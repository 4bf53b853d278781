#include "platform/program.h"
#include "vsptest3/mainmenu.h"

int main(int argc, char** argv) { return pc::RunProgram(argc, argv, "vsptest3", MainMenu); }
