// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as a file of dialogs: the card tests are built on the screen
// library, so their header is out of its sight.
#include "cards/cards.h"
