// SPDX-License-Identifier: GPL-3.0-or-later
// The PC speaker.
#pragma once

namespace pc {

// Plays a tone in the background; the caller goes on at once.
void Tone(int hertz, int milliseconds);

}  // namespace pc
