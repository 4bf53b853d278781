// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/machine.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pc {

const std::array<std::uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

int PixelPcColor(const Machine& m, int v) {
  if (m.mode == ScreenMode::kCga640) return v ? 15 : 0;
  if (v == 0) return m.cgaBackground & 15;
  // Palette 0: green, red, brown; palette 1: cyan, magenta, white.
  static constexpr int kPalettes[2][3] = {{2, 4, 6}, {3, 5, 7}};
  return kPalettes[m.cgaPalette & 1][(v - 1) % 3];
}

namespace {

class SystemClock final : public ClockSource {
 public:
  LocalTime Now() override {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto sinceEpoch = now.time_since_epoch();
    auto hundredths = (std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000) / 10;
    return LocalTime{tm.tm_year + 1900,           tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     static_cast<int>(hundredths)};
  }
  void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

struct Platform {
  Machine machine;
  std::unique_ptr<Backend> backend;
  std::unique_ptr<ClockSource> clock = std::make_unique<SystemClock>();
  std::uint64_t presented = ~std::uint64_t{0};
};

Platform& ThePlatform() {
  static Platform platform;
  return platform;
}

}  // namespace

Machine& TheMachine() { return ThePlatform().machine; }

void InstallBackend(std::unique_ptr<Backend> backend) {
  Platform& p = ThePlatform();
  if (p.backend) p.backend->Shutdown();
  p.backend = std::move(backend);
  // The old screen's pixels go first, so that the new screen takes their
  // memory instead of adding as much again.
  p.machine.pixels = std::vector<std::uint8_t>();
  p.machine = Machine{};
  p.presented = ~std::uint64_t{0};
}

void InstallClock(std::unique_ptr<ClockSource> clock) { ThePlatform().clock = std::move(clock); }

Backend& TheBackend() { return *ThePlatform().backend; }
ClockSource& TheClock() { return *ThePlatform().clock; }

void MarkChanged() { ++ThePlatform().machine.generation; }

void PresentIfChanged() {
  Platform& p = ThePlatform();
  if (!p.backend || p.presented == p.machine.generation) return;
  p.presented = p.machine.generation;
  p.backend->Present(p.machine);
}

}  // namespace pc
