// SPDX-License-Identifier: GPL-3.0-or-later
// The report's data as a Psych-DS dataset: dataset_description.json
// (schema.org Dataset with every column in variableMeasured), data/ with one
// CSV of trial rows per subject and session, named by keyword-value pairs and
// ending in _data.csv (with raw rows, one more per session under data/raw/),
// and a codebook in documentation/codebook.csv.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"
#include "report/analysis.h"

namespace report {

// Writes the dataset into outDir (created when missing); or the reason it
// was not written.
pc::TextResult<> WritePsychDs(const Report& report, const std::filesystem::path& outDir, bool raw);

// The keyword value of a file name: the text's ASCII letters and digits ("x" when none).
std::string KeywordValue(const std::string& text);

}  // namespace report
