// SPDX-License-Identifier: GPL-3.0-or-later
// A small report written by hand, with names and file names chosen to
// trouble a page writer.
#pragma once

#include <string>
#include <vector>

#include "report/analysis.h"

namespace fixture {

// The subject name that carries every character HTML gives a meaning to.
inline constexpr const char* kHostileName = "Ann <b>\"Bo\" & 'Cy'</b>";
inline constexpr const char* kHostileNameEscaped = "Ann &lt;b&gt;&quot;Bo&quot; &amp; &#39;Cy&#39;&lt;/b&gt;";

// The time stamp the pages of the fixture's tests are written with.
inline constexpr const char* kCreated = "2026-03-03T08:00:00Z";

// Subjects: "a/b" and "a?b" (Clairvoyance; their codes make the same file
// name piece), "007" (Psychokinesis), "tbl" (baseline). Sessions, in the
// order of the record table: CL000003.a/b (2026-03-02, two sets),
// CL000001.a/b (2026-03-01, one set), CL000001.a?b, KN000005.007 (trials
// HIGH +3, LOW -2, HIGH +1 of 10 flips each), BL000006.tbl. Each group's
// meta-analysis names sessions 1 and 0.
report::Report Report();

// A text with every character HTML gives a meaning to and a javascript:
// link, marked with the field it stands in (letters and digits only), and
// the same text as a page must show it.
std::string Hostile(const std::string& field);
std::string HostileEscaped(const std::string& field);

// Report() with such a text in every field a data file or the command line
// sets: per session its file name, subject, time, notes, a warning and the
// journal's source and detail; per subject its code and name; per subject
// and overall the detail of a session stopped early; code and name of a
// subject the dates left out; the data directory, the --subject filter and
// a warning of the directory. A sixth session, of a test code of its own
// (its code and test code hostile too), belongs to no listed subject. The
// pages' names and links follow from the texts as from any others.
struct HostileFixture {
  report::Report report;
  std::vector<std::string> marks;  // the marks of every hostile text planted
};
HostileFixture HostileReport();

}  // namespace fixture
