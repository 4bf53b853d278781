// SPDX-License-Identifier: GPL-3.0-or-later
// A small report document written by hand, in the layout of the report's
// JSON Schema, with names and file names chosen to trouble a page writer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fixture {

// The subject name that carries every character HTML gives a meaning to.
inline constexpr const char* kHostileName = "Ann <b>\"Bo\" & 'Cy'</b>";
inline constexpr const char* kHostileNameEscaped = "Ann &lt;b&gt;&quot;Bo&quot; &amp; &#39;Cy&#39;&lt;/b&gt;";

// Subjects: "a/b" and "a?b" (Clairvoyance; their codes make the same file
// name piece), "007" (Psychokinesis), "tbl" (baseline). Sessions, in the
// order of the record table: CL000003.a/b (2026-03-02, two sets),
// CL000001.a/b (2026-03-01, one set), CL000001.a?b, KN000005.007 (trials
// HIGH +3, LOW -2, HIGH +1 of 10 flips each), BL000006.tbl.
nlohmann::json Report();

// A text with every character HTML gives a meaning to and a javascript:
// link, marked with the field it stands in (letters and digits only), and
// the same text as a page must show it.
std::string Hostile(const std::string& field);
std::string HostileEscaped(const std::string& field);

// Report() with such a text in every field a data file or the command line
// sets: per session its file name, subject, time, test name (a name of the
// five tests, or the letters of its file name), notes, a warning and the
// journal's source and detail; per subject its code and name; per subject
// and overall the file and detail of a session stopped early; code and name
// of a subject the dates left out; the data directory, the --subject filter
// and a warning of the directory. A sixth
// session, of a test code of its own, belongs to no listed subject. The
// pages' names and links follow from the texts as from any others.
nlohmann::json HostileReport();
// The marks of the hostile texts a document holds, wherever they are.
std::vector<std::string> HostileMarks(const nlohmann::json& doc);

}  // namespace fixture
