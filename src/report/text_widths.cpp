// SPDX-License-Identifier: GPL-3.0-or-later
// Widths of text in DejaVu Sans, the plots' font, from the font's own
// advance widths (tools/font_widths.py writes the table below from the
// font files), for builds without cairo to measure text with.
#include "report/text_widths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace report {
namespace {

struct CharacterWidths {
  char32_t code;
  int regular, bold;  // advance widths in font units
};

constexpr int kUnitsPerEm = 2048;
constexpr CharacterWidths kWidths[] = {
    {0x0020, 651, 713},   {0x0021, 821, 934},   {0x0022, 942, 1067},  {0x0023, 1716, 1716}, {0x0024, 1303, 1425},
    {0x0025, 1946, 2052}, {0x0026, 1597, 1786}, {0x0027, 563, 627},   {0x0028, 799, 936},   {0x0029, 799, 936},
    {0x002A, 1024, 1071}, {0x002B, 1716, 1716}, {0x002C, 651, 778},   {0x002D, 739, 850},   {0x002E, 651, 778},
    {0x002F, 690, 748},   {0x0030, 1303, 1425}, {0x0031, 1303, 1425}, {0x0032, 1303, 1425}, {0x0033, 1303, 1425},
    {0x0034, 1303, 1425}, {0x0035, 1303, 1425}, {0x0036, 1303, 1425}, {0x0037, 1303, 1425}, {0x0038, 1303, 1425},
    {0x0039, 1303, 1425}, {0x003A, 690, 819},   {0x003B, 690, 819},   {0x003C, 1716, 1716}, {0x003D, 1716, 1716},
    {0x003E, 1716, 1716}, {0x003F, 1087, 1188}, {0x0040, 2048, 2048}, {0x0041, 1401, 1585}, {0x0042, 1405, 1561},
    {0x0043, 1430, 1503}, {0x0044, 1577, 1700}, {0x0045, 1294, 1399}, {0x0046, 1178, 1399}, {0x0047, 1587, 1681},
    {0x0048, 1540, 1714}, {0x0049, 604, 762},   {0x004A, 604, 762},   {0x004B, 1343, 1587}, {0x004C, 1141, 1305},
    {0x004D, 1767, 2038}, {0x004E, 1532, 1714}, {0x004F, 1612, 1741}, {0x0050, 1235, 1501}, {0x0051, 1612, 1741},
    {0x0052, 1423, 1577}, {0x0053, 1300, 1475}, {0x0054, 1251, 1397}, {0x0055, 1499, 1663}, {0x0056, 1401, 1585},
    {0x0057, 2025, 2259}, {0x0058, 1403, 1579}, {0x0059, 1251, 1483}, {0x005A, 1403, 1485}, {0x005B, 799, 936},
    {0x005C, 690, 748},   {0x005D, 799, 936},   {0x005E, 1716, 1716}, {0x005F, 1024, 1024}, {0x0060, 1024, 1024},
    {0x0061, 1255, 1382}, {0x0062, 1300, 1466}, {0x0063, 1126, 1214}, {0x0064, 1300, 1466}, {0x0065, 1260, 1389},
    {0x0066, 721, 891},   {0x0067, 1300, 1466}, {0x0068, 1298, 1458}, {0x0069, 569, 702},   {0x006A, 569, 702},
    {0x006B, 1186, 1362}, {0x006C, 569, 702},   {0x006D, 1995, 2134}, {0x006E, 1298, 1458}, {0x006F, 1253, 1407},
    {0x0070, 1300, 1466}, {0x0071, 1300, 1466}, {0x0072, 842, 1010},  {0x0073, 1067, 1219}, {0x0074, 803, 979},
    {0x0075, 1298, 1458}, {0x0076, 1212, 1335}, {0x0077, 1675, 1892}, {0x0078, 1212, 1321}, {0x0079, 1212, 1335},
    {0x007A, 1075, 1192}, {0x007B, 1303, 1458}, {0x007C, 690, 748},   {0x007D, 1303, 1458}, {0x007E, 1716, 1716},
    {0x00A0, 651, 713},   {0x00A1, 821, 934},   {0x00A2, 1303, 1425}, {0x00A3, 1303, 1425}, {0x00A4, 1303, 1303},
    {0x00A5, 1303, 1425}, {0x00A6, 690, 748},   {0x00A7, 1024, 1024}, {0x00A8, 1024, 1024}, {0x00A9, 2048, 2048},
    {0x00AA, 965, 1155},  {0x00AB, 1253, 1323}, {0x00AC, 1716, 1716}, {0x00AD, 739, 850},   {0x00AE, 2048, 2048},
    {0x00AF, 1024, 1024}, {0x00B0, 1024, 1024}, {0x00B1, 1716, 1716}, {0x00B2, 821, 897},   {0x00B3, 821, 897},
    {0x00B4, 1024, 1024}, {0x00B5, 1303, 1507}, {0x00B6, 1303, 1303}, {0x00B7, 651, 778},   {0x00B8, 1024, 1024},
    {0x00B9, 821, 897},   {0x00BA, 965, 1155},  {0x00BB, 1253, 1323}, {0x00BC, 1985, 2120}, {0x00BD, 1985, 2120},
    {0x00BE, 1985, 2120}, {0x00BF, 1087, 1188}, {0x00C0, 1401, 1585}, {0x00C1, 1401, 1585}, {0x00C2, 1401, 1585},
    {0x00C3, 1401, 1585}, {0x00C4, 1401, 1585}, {0x00C5, 1401, 1585}, {0x00C6, 1995, 2222}, {0x00C7, 1430, 1503},
    {0x00C8, 1294, 1399}, {0x00C9, 1294, 1399}, {0x00CA, 1294, 1399}, {0x00CB, 1294, 1399}, {0x00CC, 604, 762},
    {0x00CD, 604, 762},   {0x00CE, 604, 762},   {0x00CF, 604, 762},   {0x00D0, 1587, 1716}, {0x00D1, 1532, 1714},
    {0x00D2, 1612, 1741}, {0x00D3, 1612, 1741}, {0x00D4, 1612, 1741}, {0x00D5, 1612, 1741}, {0x00D6, 1612, 1741},
    {0x00D7, 1716, 1716}, {0x00D8, 1612, 1741}, {0x00D9, 1499, 1663}, {0x00DA, 1499, 1663}, {0x00DB, 1499, 1663},
    {0x00DC, 1499, 1663}, {0x00DD, 1251, 1483}, {0x00DE, 1239, 1511}, {0x00DF, 1290, 1473}, {0x00E0, 1255, 1382},
    {0x00E1, 1255, 1382}, {0x00E2, 1255, 1382}, {0x00E3, 1255, 1382}, {0x00E4, 1255, 1382}, {0x00E5, 1255, 1382},
    {0x00E6, 2011, 2146}, {0x00E7, 1126, 1214}, {0x00E8, 1260, 1389}, {0x00E9, 1260, 1389}, {0x00EA, 1260, 1389},
    {0x00EB, 1260, 1389}, {0x00EC, 569, 702},   {0x00ED, 569, 702},   {0x00EE, 569, 702},   {0x00EF, 569, 702},
    {0x00F0, 1253, 1407}, {0x00F1, 1298, 1458}, {0x00F2, 1253, 1407}, {0x00F3, 1253, 1407}, {0x00F4, 1253, 1407},
    {0x00F5, 1253, 1407}, {0x00F6, 1253, 1407}, {0x00F7, 1716, 1716}, {0x00F8, 1253, 1407}, {0x00F9, 1298, 1458},
    {0x00FA, 1298, 1458}, {0x00FB, 1298, 1458}, {0x00FC, 1298, 1458}, {0x00FD, 1212, 1335}, {0x00FE, 1300, 1466},
    {0x00FF, 1212, 1335}, {0x2026, 2048, 2048}, {0x2212, 1716, 1716}, {0x221A, 1305, 1366},
};

// The next character of UTF-8 text at `at`, which moves past it; a byte
// that does not begin a character is taken as itself.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t code = more == 0 ? lead : lead & (0x3F >> more);
  for (int i = 0; i < more && at < text.size(); ++i)
    code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  return code;
}

const CharacterWidths* Find(char32_t code) {
  const auto* end = std::end(kWidths);
  const auto* found =
      std::lower_bound(std::begin(kWidths), end, code, [](const CharacterWidths& w, char32_t c) { return w.code < c; });
  return found != end && found->code == code ? found : nullptr;
}

}  // namespace

double TextWidth(std::string_view text, double size, bool bold) {
  // A character the table lacks is given the width of "n", about the
  // average of a text's letters.
  const CharacterWidths* fallback = Find(U'n');
  double width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const CharacterWidths* w = Find(NextCharacter(text, at));
    if (!w) w = fallback;
    width += std::round((bold ? w->bold : w->regular) * size / kUnitsPerEm);
  }
  return width;
}

}  // namespace report
