// SPDX-License-Identifier: GPL-3.0-or-later
// What the console and the window share of a console's control events on
// Windows. The system ends the process as soon as the handler of a close,
// logoff or shutdown returns, so that handler holds until the program has
// gone through its own end; and while it holds, the system's dispatch of
// the event keeps the handler list locked.
#pragma once

#include <windows.h>

namespace pc {

// Called by a handler of a close, logoff or shutdown once it has noted
// the end of the input: waits for the program's own way out, which ends
// the process.
[[noreturn]] void HoldUntilTheProgramEnds();

// Takes the handler out of the console's list, unless a handler holds:
// taking one out then would wait for ever (and the process ends next).
void RemoveControlHandler(PHANDLER_ROUTINE handler);

}  // namespace pc
