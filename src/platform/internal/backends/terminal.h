// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal backend: the emulated PC shown in the controlling terminal.
//
// - The terminal is taken over in raw mode on the alternate screen with the
//   cursor hidden; every mode is undone on every way out (terminal_tty.h).
// - Frames are diffed against the last one emitted and written in one
//   write(); the text screen sits in the middle of a larger terminal, on
//   black margins; a terminal smaller than 80 x 25 shows a notice instead,
//   and keys typed while it shows are dropped (they would act on a screen
//   nobody sees). A terminal that cannot place its cursor (TERM=dumb) is
//   refused; one whose terminfo entry has fewer than eight colours is
//   shown in monochrome.
// - Colours are the PC's exact RGB where the terminal has 24-bit colour,
//   the nearest ANSI colours elsewhere (terminal_caps.h, terminal_render.h).
// - Graphics screens are sent as pictures (sixel, kitty) where the
//   terminal shows pixels, a sixel picture within the size the terminal
//   takes, as braille cells elsewhere and where no sixel picture large
//   enough fits (terminal_graphics.h).
// - A terminal has no tone of a pitch: every Tone rings the bell (BEL), at
//   most one every 150 ms. A typed character CP437 lacks rings it too.
#pragma once

#include <memory>
#include <string>

#include "platform/internal/machine.h"

namespace pc {

// Takes over the controlling terminal (raw mode, alternate screen); returns
// nullptr with a reason when there is no usable terminal.
std::unique_ptr<Backend> MakeTerminalBackend(std::string& whyNot);

}  // namespace pc
