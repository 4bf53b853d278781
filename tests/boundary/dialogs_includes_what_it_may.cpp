// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as a file of dialogs: its own header, the modules it is built
// on and the platform's public headers are all in sight.
#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
