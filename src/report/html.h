// SPDX-License-Identifier: GPL-3.0-or-later
// The static HTML report: index.html with the subjects and their pooled
// results, a page per subject and a page per session, each with its
// cumulative-deviation plot drawn in the page as SVG, and beside it as an
// SVG file (and a PNG when asked). The pages open from disk, load nothing
// from the network and hold no script.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace report {

// Told the pages written so far and the pages to write, one call at a time.
using HtmlProgress = std::function<void(std::size_t done, std::size_t total)>;

struct HtmlOptions {
  bool png = false;  // each plot drawn as PNG too (the pages show the SVG, the PNG is linked)
  HtmlProgress progress;
};

// An object of the report (built with its trials) by its index, called
// from the threads that write the pages, at any time and as often as needed.
using SessionObject = std::function<nlohmann::json(std::size_t)>;

// The report's sessions, subjects and tests overall, each object built when
// a page needs it, so that no more than the pages being written hold theirs.
struct HtmlParts {
  std::size_t sessionCount = 0;
  SessionObject sessionAt;
  std::size_t subjectCount = 0;
  SessionObject subjectAt;
  std::size_t overallCount = 0;
  SessionObject overallAt;
};

// Writes the report into outDir, creating it when missing; files of other
// names already there are left alone. doc is the report document (its
// "sessions", "subjects" and "overall" are not read: parts gives them). On
// failure returns false with the reason in error.
bool WriteHtmlReport(const nlohmann::json& doc, const HtmlParts& parts, const std::filesystem::path& outDir,
                     const HtmlOptions& options, std::string& error);

// The same, with every object in doc.
bool WriteHtmlReport(const nlohmann::json& doc, const std::filesystem::path& outDir, std::string& error,
                     const HtmlOptions& options = {});

}  // namespace report
