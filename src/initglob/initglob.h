// Start-up of the main program: the card and target tables, the setup
// file, the help index, and the start-up error handler.
#pragma once

void InitGlobals();
void LoadSetup();
