// SPDX-License-Identifier: GPL-3.0-or-later
// The stylesheet of the HTML report, written beside index.html as report.css:
// the pages' rules, then the plots' (which each SVG file carries too).
#pragma once

namespace report {

// Holds the report's CSS as three string constants, one for the pages and one for each kind of
// drawing. The drawing rules are scoped under svg.plot and svg.chart, so they can share a sheet
// without restyling each other or the pages. In the page rules the print block has to stay last: a
// media query adds no weight to a selector, so its body, table and shaded-row rules win only by
// coming later. Each text is a raw literal that may hold quotes, but a closing parenthesis
// directly followed by a double quote would end it early.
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
figure svg.plot { display: block; max-width: 100%; height: auto; border: 1px solid #ddd; }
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
  figure svg.plot { border: none; width: 100%; }
}
)";

// The colours are those of the PNG drawing of the plots.
inline constexpr char kPlotStyle[] = R"(svg.plot text { font-family: "DejaVu Sans", Verdana, sans-serif; fill: #333; }
svg.plot .title { font-weight: bold; fill: #000; }
svg.plot .subtitle { fill: #4d4d4d; }
svg.plot .axis-label text, svg.plot .legend text { fill: #000; }
svg.plot .paper { fill: #fff; }
svg.plot path, svg.plot line { fill: none; stroke-width: 1; }
svg.plot .grid { stroke: #e0e0e0; }
svg.plot .envelope { fill: rgba(140, 166, 204, 0.25); stroke: #8c9ebf; stroke-dasharray: 5 3; }
svg.plot .band { fill: rgba(140, 166, 204, 0.35); }
svg.plot .session-start { stroke: #737373; stroke-dasharray: 1 3; }
svg.plot .zero { stroke: #000; }
svg.plot .trace { stroke-width: 2; stroke-linejoin: round; }
svg.plot .trace.all { stroke: #1f4f9c; }
svg.plot .trace.high { stroke: #bf382b; }
svg.plot .trace.low { stroke: #1f854a; }
svg.plot .trace.baseline { stroke: #7d3d99; }
svg.plot .trace.decoy { stroke: #9e9e9e; stroke-width: 1.5; }
svg.plot .frame { fill: none; stroke: #4d4d4d; }
svg.plot .boundary { stroke: #c75409; stroke-width: 1.5; }
)";

// The charts of a group's figures, in report.css and in each chart's file.
inline constexpr char kChartStyle[] = R"(svg.chart text { font-family: "DejaVu Sans", Verdana, sans-serif; fill: #333; }
svg.chart .title { font-weight: bold; fill: #000; }
svg.chart .subtitle { fill: #444; }
svg.chart .label { fill: #000; }
svg.chart .paper { fill: #fff; }
svg.chart line, svg.chart polyline, svg.chart path { fill: none; stroke-width: 1; }
svg.chart .grid { stroke: #e0e0e0; }
svg.chart .axis { stroke: #555; }
svg.chart .reference, svg.chart .pseudo { stroke: #666; stroke-dasharray: 4 3; }
svg.chart .interval { stroke: #1f4f9c; stroke-width: 1.5; }
svg.chart .estimate, svg.chart .point { fill: #1f4f9c; }
svg.chart path.pooled { fill: #c75409; stroke: none; }
svg.chart .mean { stroke: #c75409; }
svg.chart .curve { stroke: #1f4f9c; stroke-width: 2; }
svg.chart .bar { fill: #9fb6db; stroke: #1f4f9c; }
svg.chart .chance { stroke: #c75409; stroke-width: 1.5; }
svg.chart .chance-point { fill: #c75409; }
)";

}  // namespace report
