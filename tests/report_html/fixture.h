// A small report document written by hand, in the layout of the report's
// JSON Schema, with names and file names chosen to trouble a page writer.
#pragma once

#include <nlohmann/json.hpp>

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

}  // namespace fixture
