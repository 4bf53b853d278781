// SPDX-License-Identifier: GPL-3.0-or-later
// The main program's body: start-up, main screen and main menu.
#pragma once

#include <string>

#include "cards/remote.h"
#include "random/random.h"
#include "values/colors.h"

// The tests draw from the chosen source (the classic generator unless
// told otherwise); the Telepathy test's sender is at the subject's
// station unless a sender's station is given; with publish, vspsync
// publishes after every session. With a study id (vsptest3 --study), the
// card and psychokinesis tests run that sealed study's sessions only.
void MainMenu(const rnd::SourceChoice& source = {}, const SenderChoice& sender = {}, bool publish = false,
              const std::string& studyId = {});
void DrawMainScreen(const Palette& colors);
// The main menu over the main screen; the item chosen, 0 for Esc.
int ShowMainMenu(const Palette& colors);
