// SPDX-License-Identifier: GPL-3.0-or-later
#include <limits>
#include <string>

#include "datafiles/datafiles.h"
#include "values/values.h"

using values::PrintedNumber;

namespace datafiles {

namespace {

// Stores a number read from the file into an integer variable of type T:
// rounded, and error 6 when it does not fit.
template <typename T>
pc::ErrorNumber StoreNumber(double value, T& target) {
  // The limits follow the type of the target: for a 16-bit colour 32767.4 is stored as 32767,
  // while 40000 is an overflow. The target keeps its old value on failure.
  const std::optional<long long> rounded =
      RoundedInRange(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  if (!rounded) return pc::kOverflow;
  target = static_cast<T>(*rounded);
  return pc::kNoError;
}

// Serves the numeric targets; a std::string target picks the overload below, which takes the text
// as it stands.
template <typename T>
pc::ErrorNumber ReadInto(TextReader& reader, T& target) {
  const pc::Result<double> value = reader.ReadNumber();
  if (!value) return value.error();
  return StoreNumber(*value, target);
}

pc::ErrorNumber ReadInto(TextReader& reader, std::string& target) {
  pc::Result<std::string> item = reader.ReadItem();
  if (!item) return item.error();
  target = std::move(*item);
  return pc::kNoError;
}

// Stops at the first bad number, with the colours before it already stored; ParseSetupText then
// returns the error instead of the half-filled values.
pc::ErrorNumber ReadColours(TextReader& reader, std::array<std::int16_t, 6>& colours) {
  for (std::int16_t& c : colours)
    if (const pc::ErrorNumber err = ReadInto(reader, c)) return err;
  return pc::kNoError;
}

std::string ColourLine(const std::array<std::int16_t, 6>& colours, SetupLayout layout) {
  // Must start empty, since AppendZonedNumber measures its columns from the start of this string.
  std::string line;
  for (std::int16_t c : colours) {
    if (layout == SetupLayout::kPrintZones) {
      AppendZonedNumber(line, c);
    } else {
      AppendNumber(line, c);
    }
  }
  return line;
}

}  // namespace

// Joins the separate foreground and background arrays into pairs. Only an exact "Y" turns raw data
// on; a lower-case "y" or any other text counts as no.
Settings SettingsOf(const SetupValues& values) {
  Settings settings{values.programPath, values.dataPath, values.flipsPerTrial, values.recordRawData == "Y", {}};
  for (std::size_t p = 0; p < settings.colors.pairs.size(); ++p)
    settings.colors.pairs[p] = {values.fg[p], values.bg[p]};
  return settings;
}

// The reverse of SettingsOf. The flag always becomes "Y" or "N", the two texts FindSetupProblem
// accepts.
SetupValues SetupValuesOf(const Settings& settings) {
  SetupValues values;
  values.programPath = settings.programPath;
  values.dataPath = settings.dataPath;
  values.flipsPerTrial = settings.flipsPerTrial;
  values.recordRawData = settings.recordRawData ? "Y" : "N";
  for (std::size_t p = 0; p < settings.colors.pairs.size(); ++p) {
    values.fg[p] = settings.colors.pairs[p].fg;
    values.bg[p] = settings.colors.pairs[p].bg;
  }
  return values;
}

// The order of the reads is the file format and must match SetupFileText: two paths, the flips,
// six foregrounds, six backgrounds, then the raw-data flag. The first error ends the parse.
pc::Result<SetupValues> ParseSetupText(std::string contents) {
  TextReader reader(std::move(contents));
  SetupValues values;
  if (const pc::ErrorNumber err = ReadInto(reader, values.programPath)) return err;
  if (const pc::ErrorNumber err = ReadInto(reader, values.dataPath)) return err;
  if (const pc::ErrorNumber err = ReadInto(reader, values.flipsPerTrial)) return err;
  if (const pc::ErrorNumber err = ReadColours(reader, values.fg)) return err;
  if (const pc::ErrorNumber err = ReadColours(reader, values.bg)) return err;
  // ReadItem does not skip line ends, so this relies on ReadNumber having consumed the one after
  // the last colour; otherwise the flag would read as empty.
  if (const pc::ErrorNumber err = ReadInto(reader, values.recordRawData)) return err;
  return values;
}

// Values that parse are returned without a check of their ranges; FindSetupProblem does that as a
// separate step.
pc::Result<SetupValues> ReadSetupFile(std::string_view name) {
  pc::Result<std::string> contents = pc::ReadFileStart(name, kSetupFileReadLimit);
  if (!contents) return contents.error();
  return ParseSetupText(std::move(*contents));
}

std::string SetupFileText(const SetupValues& values, SetupLayout layout) {
  std::string text;
  auto line = [&text](std::string_view content) {
    text += content;
    text += kCrLf;
  };
  // Six lines in the order ParseSetupText reads them. The layout changes only the spacing of the
  // two colour lines.
  line(values.programPath);
  line(values.dataPath);
  line(PrintedNumber(values.flipsPerTrial));
  line(ColourLine(values.fg, layout));
  line(ColourLine(values.bg, layout));
  line(values.recordRawData);
  return text;
}

pc::ErrorNumber WriteSetupFile(std::string_view name, const SetupValues& values, SetupLayout layout) {
  pc::File file;
  // A failed open returns before any text is built or written.
  if (const pc::ErrorNumber err = file.Open(name, pc::File::Mode::kCreate)) return err;
  return file.Write(SetupFileText(values, layout));
}

namespace {

constexpr std::int32_t kMostFlips = 99999;
constexpr int kGraphicPair = 5;
constexpr std::string_view kPairNames[6] = {"Normal", "Bold", "Warning", "Menu", "Error", "Graphic"};

std::optional<SetupProblem> ColourProblem(const std::array<std::int16_t, 6>& colours, std::string_view side) {
  for (int p = 0; p < 6; ++p) {
    // Pair 5 has the narrower range: colour 9 passes for Menu but is reported for Graphic.
    const int highest = p == kGraphicPair ? 7 : 15;
    const std::int16_t c = colours[static_cast<std::size_t>(p)];
    if (c >= 0 && c <= highest) continue;
    return SetupProblem{
        std::string(kPairNames[p]) + " " + std::string(side) + " colour:" + PrintedNumber(c),
        p == kGraphicPair ? "The Graphic colours must be between 0 and 7." : "Colours must be between 0 and 15."};
  }
  return std::nullopt;
}

}  // namespace

// Reports only the first problem, checking in file order: flips, foregrounds, backgrounds, flag.
// The two paths are not checked. An empty result means no problem was found.
std::optional<SetupProblem> FindSetupProblem(const SetupValues& values) {
  const std::int32_t flips = values.flipsPerTrial;
  // An odd number of flips, each worth +1 or -1, can never sum to zero. Both ends of the range, 1
  // and 99999, are allowed.
  if (flips < 1 || flips > kMostFlips || flips % 2 == 0)
    return SetupProblem{"Number of Flips per Trial (PK only):" + PrintedNumber(flips),
                        "The number of flips must be odd, between 1 and 99999."};
  if (std::optional<SetupProblem> problem = ColourProblem(values.fg, "foreground")) return problem;
  if (std::optional<SetupProblem> problem = ColourProblem(values.bg, "background")) return problem;
  if (values.recordRawData != "Y" && values.recordRawData != "N") {
    // The flag may be text of any length from the file, so the message shows at most its first 20
    // characters.
    constexpr std::size_t kShown = 20;
    return SetupProblem{"Record Raw Data? (Y/N): " + values.recordRawData.substr(0, kShown),
                        "This field must be 'Y' for Yes or 'N' for No."};
  }
  return std::nullopt;
}

}  // namespace datafiles
