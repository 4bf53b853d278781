// The static HTML report: index.html with the subjects and their pooled
// results, a page per subject and a page per session, each with its
// cumulative-deviation plot as SVG (shown) and PNG (linked). The pages open
// from disk, load nothing from the network and hold no script.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace report {

// Told the pages written so far and the pages to write, one call at a time.
using HtmlProgress = std::function<void(std::size_t done, std::size_t total)>;

// Writes the report document (built with its trials) into outDir, creating
// it when missing; files of other names already there are left alone.
// On failure returns false with the reason in error.
bool WriteHtmlReport(const nlohmann::json& doc, const std::filesystem::path& outDir, std::string& error,
                     const HtmlProgress& progress = {});

}  // namespace report
