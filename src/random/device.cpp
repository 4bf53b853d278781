// SPDX-License-Identifier: GPL-3.0-or-later
// A hardware generator read as a device: raw mode for a terminal line,
// a one-second limit on every wait.
#include "platform/host.h"
#include "random/random.h"

namespace rnd {

namespace {

class DeviceReader : public ByteReader {
 public:
  explicit DeviceReader(std::unique_ptr<pc::host::DeviceStream> stream) : stream_(std::move(stream)) {}

  // Takes what the device has, once it has something: a slow generator's
  // every byte is used as it comes.
  bool Read(std::uint8_t* bytes, std::size_t n, std::size_t& got, std::string& why) override {
    using Got = pc::host::DeviceStream::Got;
    std::string hostWhy;
    switch (stream_->Read(bytes, n, kDeviceTimeoutMilliseconds, got, hostWhy)) {
      case Got::kBytes: return true;
      case Got::kTimedOut: why = "did not answer within a second"; break;
      case Got::kEnded: why = "came to the end of its data"; break;
      case Got::kFailed: why = "could not be read (" + hostWhy + ")"; break;
    }
    return false;
  }

 private:
  std::unique_ptr<pc::host::DeviceStream> stream_;
};

}  // namespace

std::unique_ptr<ByteReader> OpenDeviceReader(const std::string& path, std::string& why) {
  std::unique_ptr<pc::host::DeviceStream> stream = pc::host::DeviceStream::Open(path, why);
  return stream ? std::make_unique<DeviceReader>(std::move(stream)) : nullptr;
}

}  // namespace rnd
