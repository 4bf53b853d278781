// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/speaker.h"

#include "platform/internal/machine.h"

namespace pc {

void Tone(int hertz, int milliseconds) { TheBackend().Tone(hertz, milliseconds); }

}  // namespace pc
