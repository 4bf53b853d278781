// The stylesheet of the HTML report, written beside index.html as report.css.
#pragma once

namespace report {

// Holds the whole stylesheet as one raw string literal, so the CSS needs no escapes, but the text
// must not contain a closing parenthesis directly followed by a double quote, which would end the
// literal early. Being inline, the array is one object however many sources include it, and its
// size counts the terminating null. The print block has to stay last: its rules use selectors of
// the same weight as the screen rules, such as the striping of even rows, and win only by coming
// later.
inline constexpr char kReportStyle[] = R"(body {
  font-family: "DejaVu Sans", Verdana, sans-serif;
  font-size: 15px;
  line-height: 1.4;
  color: #111;
  background: #fff;
  margin: 1.5em auto;
  max-width: 70em;
  padding: 0 1em;
}
h1 { font-size: 1.5em; margin: 0.6em 0 0.4em; }
h2 { font-size: 1.2em; margin: 1.4em 0 0.4em; border-bottom: 1px solid #ccc; }
nav { font-size: 0.9em; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; vertical-align: top; }
thead th { background: #e8edf4; text-align: left; }
tbody th { text-align: left; font-weight: normal; background: #f6f6f6; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.warn { color: #8a1c00; font-weight: bold; text-align: right; }
tbody tr:nth-child(even) td { background: #fafafa; }
ul.warnings li { color: #8a1c00; }
dl.notes dd { white-space: pre-wrap; margin: 0 0 0.6em 1.5em; }
figure { margin: 1em 0; }
figure img { max-width: 100%; height: auto; border: 1px solid #ddd; }
figcaption { font-size: 0.9em; color: #444; }
footer { margin-top: 2em; font-size: 0.8em; color: #555; border-top: 1px solid #ccc; padding-top: 0.4em; }
@media print {
  body { font-size: 10pt; margin: 0; max-width: none; padding: 0; }
  nav, figcaption a { display: none; }
  a { color: inherit; text-decoration: none; }
  h2 { break-after: avoid; }
  table { font-size: 9pt; }
  thead { display: table-header-group; }
  tr, figure { break-inside: avoid; }
  thead th, tbody th, tbody tr:nth-child(even) td { background: none; }
  figure img { border: none; width: 100%; }
}
)";

}  // namespace report
