// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module PLOTDIST
// A session's cumulative-deviation plot in the 640 x 200 mode.
#pragma once

#include <cstdint>
#include <string_view>

void DrawPlot(std::string_view fileName, std::int32_t trialCount, std::int16_t scale, std::int16_t filter,
              std::string_view title);
