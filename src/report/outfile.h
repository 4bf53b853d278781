// SPDX-License-Identifier: GPL-3.0-or-later
// The files the report writes into its --out directory: each created (or
// emptied) without following a symbolic link, so that a link planted under
// an output's name (into the data directory, say) is refused, never
// written through; the same for the directories made under it.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace report {

// Writes the file through write(stream); or the reason it was not written.
pc::TextResult<> WriteOutputFile(const std::filesystem::path& file, const std::function<void(std::ostream&)>& write);
pc::TextResult<> WriteOutputFile(const std::filesystem::path& file, std::string_view content);
// Writes the file in pieces handed to put (false when one failed).
pc::TextResult<> WriteOutputBytes(
    const std::filesystem::path& file,
    const std::function<bool(const std::function<bool(const void*, std::size_t)>&)>& produce);
// Makes a directory (with its parents); an existing link in its place is refused.
pc::TextResult<> MakeOutputDirectory(const std::filesystem::path& dir);

}  // namespace report
