// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as a file of vsptest3, the module that sees the most: the
// emulated PC's machine is internal to the platform.
#include "platform/internal/machine.h"
