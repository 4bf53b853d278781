// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as a file of scrwind: its own header, the modules it is built
// on and the platform's public headers are all in sight.
#include "basfunct/basfunct.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "scrwind/scrwind.h"
#include "tables/tables.h"
