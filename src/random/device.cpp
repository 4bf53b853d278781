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
  pc::TextResult<std::size_t> Read(std::uint8_t* bytes, std::size_t n) override {
    using Got = pc::host::DeviceStream::Got;
    std::string hostWhy;
    std::size_t got = 0;
    switch (stream_->Read(bytes, n, kDeviceTimeoutMilliseconds, got, hostWhy)) {
      case Got::kBytes: return got;
      case Got::kTimedOut: return std::string("did not answer within a second");
      case Got::kEnded: return std::string("came to the end of its data");
      case Got::kFailed: break;
    }
    return "could not be read (" + hostWhy + ")";
  }

 private:
  std::unique_ptr<pc::host::DeviceStream> stream_;
};

}  // namespace

pc::TextResult<std::unique_ptr<ByteReader>> OpenDeviceReader(const std::string& path) {
  pc::TextResult<std::unique_ptr<pc::host::DeviceStream>> stream = pc::host::DeviceStream::Open(path);
  if (!stream) return stream.error();
  return std::unique_ptr<ByteReader>(std::make_unique<DeviceReader>(std::move(*stream)));
}

}  // namespace rnd
