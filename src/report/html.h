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
#include <string>

#include "platform/result.h"
#include "report/analysis.h"

namespace report {

// Told the pages written so far and the pages to write, one call at a time.
using HtmlProgress = std::function<void(std::size_t done, std::size_t total)>;

struct HtmlOptions {
  bool png = false;  // each plot drawn as PNG too (the pages show the SVG, the PNG is linked)
  HtmlProgress progress;
  std::string created;  // "yyyy-mm-ddThh:mm:ssZ", in every page's footer
};

// Writes the report into outDir, creating it when missing; files of other
// names already there are left alone. Or the reason it failed.
pc::TextResult<> WriteHtmlReport(const Report& report, const std::filesystem::path& outDir, const HtmlOptions& options);

}  // namespace report
