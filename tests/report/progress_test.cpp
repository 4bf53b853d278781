// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar: silent off a terminal and during the first second,
// then drawn at most ten times a second (and always at the end), wiped
// when it goes.
#include "report/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;
using report::ProgressBar;

class Progress : public ::testing::Test {
 protected:
  std::FILE* out = std::tmpfile();
  std::chrono::steady_clock::time_point now{};
  ProgressBar::Clock fakeClock = [this] { return now; };

  void TearDown() override { std::fclose(out); }

  std::string Written() {
    std::fflush(out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

TEST_F(Progress, OffATerminalNothingIsWritten) {
  {
    ProgressBar bar("reading", out, false, fakeClock);
    now += 5s;
    bar.Update(1, 2);
    bar.Update(2, 2);
  }
  EXPECT_EQ(Written(), "");
}

TEST_F(Progress, QuietForASecondThenDrawnAtMostTenTimesASecondThenWiped) {
  {
    ProgressBar bar("reading", out, true, fakeClock);
    now += 900ms;
    bar.Update(1, 4);
    EXPECT_EQ(Written(), "");
    now += 200ms;
    bar.Update(1, 4);
    now += 50ms;
    bar.Update(2, 4);  // too soon after the last drawing
    now += 60ms;
    bar.Update(3, 4);
    bar.Update(4, 4);  // the end is always drawn
    const std::string bar10 = std::string(10, '#') + std::string(30, ' ');
    const std::string bar30 = std::string(30, '#') + std::string(10, ' ');
    EXPECT_EQ(Written(),
              "\rreading [" + bar10 + "] 1/4\rreading [" + bar30 + "] 3/4\rreading [" + std::string(40, '#') + "] 4/4");
  }
  const std::string all = Written();
  EXPECT_EQ(all.substr(all.size() - 4), "\r\x1b[K");
}

}  // namespace
