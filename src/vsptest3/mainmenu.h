// The main program's body: start-up, main screen and main menu.
#pragma once

void MainMenu();
void DrawMainScreen();
