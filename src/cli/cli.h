// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line conventions of the programs that take their options
// with CLI11: -h and --help, --version, help that fits 80 columns, every
// error as "program: message", status 0 done, 2 a usage error. A program
// defines its options on a CLI::App, then calls Parse.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace cli {

// The width help is wrapped to.
inline constexpr int kHelpWidth = 80;

// The text with its lines broken at blanks so that none is wider than
// width (a word longer than that stands alone); the line breaks already in
// it are kept, and each line after a break keeps the leading blanks its
// source line had.
std::string Wrap(std::string_view text, int width);

// Sets the help flags (-h, --help), the version flag and the help's
// layout, worded as the other programs word them.
void FollowConventions(CLI::App& app, const std::string& version);

// Parses argv; nothing when the program goes on, else its exit status,
// with what it says written: the help or the version on out (0), or a
// usage error on err as "name: message (try --help)" (2). --version takes
// no other argument, --help none but the subcommand it is about.
[[nodiscard]] std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out,
                                       std::ostream& err);

// A hit rate at which power is worked out: a number between 0 and 1,
// above the chance of one hit.
CLI::Validator HitRateAbove(double chance);

}  // namespace cli
