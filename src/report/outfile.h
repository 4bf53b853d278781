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

namespace report {

// Writes the file through write(stream); false with the reason in error.
bool WriteOutputFile(const std::filesystem::path& file, const std::function<void(std::ostream&)>& write,
                     std::string& error);
bool WriteOutputFile(const std::filesystem::path& file, std::string_view content, std::string& error);
// Writes the file in pieces handed to put (false when one failed).
bool WriteOutputBytes(const std::filesystem::path& file,
                      const std::function<bool(const std::function<bool(const void*, std::size_t)>&)>& produce,
                      std::string& error);
// Makes a directory (with its parents); an existing link in its place is refused.
bool MakeOutputDirectory(const std::filesystem::path& dir, std::string& error);

}  // namespace report
