// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/png.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#ifdef VESP_HAVE_ZLIB
#include <zlib.h>
#endif

namespace pc {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kSignatureSize = 8;

#ifdef VESP_HAVE_ZLIB

void AppendBigEndian32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

void AppendChunk(std::string& out, const char* type, const std::string& data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

std::string Deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  return packed;
}

bool Inflate(const std::string& packed, std::size_t expected, std::string& raw) {
  raw.assign(expected, '\0');
  uLongf size = static_cast<uLongf>(expected);
  int rc = uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                      static_cast<uLong>(packed.size()));
  return rc == Z_OK && size == expected;
}

int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the per-row filters in place; rows are 1 filter byte + stride.
bool Unfilter(std::string& raw, int height, std::size_t stride, std::size_t bytesPerPixel) {
  std::vector<std::uint8_t> previous(stride, 0);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint8_t*>(raw.data()) + static_cast<std::size_t>(y) * (stride + 1);
    int filter = row[0];
    std::uint8_t* px = row + 1;
    for (std::size_t i = 0; i < stride; ++i) {
      int left = i >= bytesPerPixel ? px[i - bytesPerPixel] : 0;
      int up = previous[i];
      int upLeft = i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: break;
        case 1: predictor = left; break;
        case 2: predictor = up; break;
        case 3: predictor = (left + up) / 2; break;
        case 4: predictor = Paeth(left, up, upLeft); break;
        default: return false;
      }
      px[i] = static_cast<std::uint8_t>(px[i] + predictor);
    }
    previous.assign(px, px + stride);
  }
  return true;
}

#endif

}  // namespace

#ifdef VESP_HAVE_ZLIB

std::string EncodePng(const RgbImage& image) {
  std::string header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(image.width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(image.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, no filter choice, no interlace
  std::string raw;
  raw.reserve(static_cast<std::size_t>(image.height) * (1 + 3 * static_cast<std::size_t>(image.width)));
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t rgb = image.At(x, y);
      raw += static_cast<char>((rgb >> 16) & 0xFF);
      raw += static_cast<char>((rgb >> 8) & 0xFF);
      raw += static_cast<char>(rgb & 0xFF);
    }
  }
  std::string out(kSignature, kSignatureSize);
  AppendChunk(out, "IHDR", header);
  AppendChunk(out, "IDAT", Deflate(raw));
  AppendChunk(out, "IEND", "");
  return out;
}

bool DecodePng(const std::string& bytes, RgbImage& image) {
  if (bytes.size() < kSignatureSize || bytes.compare(0, kSignatureSize, kSignature, kSignatureSize) != 0) return false;
  int width = 0, height = 0;
  std::size_t channels = 0;
  std::string packed;
  for (std::size_t at = kSignatureSize; at + 12 <= bytes.size();) {
    std::size_t length = BigEndian32(bytes, at);
    if (at + 12 + length > bytes.size()) return false;
    std::string type = bytes.substr(at + 4, 4);
    std::string data = bytes.substr(at + 8, length);
    at += 12 + length;
    if (type == "IHDR") {
      if (length != 13 || data[8] != 8 || data[12] != 0) return false;
      width = static_cast<int>(BigEndian32(data, 0));
      height = static_cast<int>(BigEndian32(data, 4));
      channels = data[9] == 2 ? 3 : data[9] == 6 ? 4 : 0;
    } else if (type == "IDAT") {
      packed += data;
    } else if (type == "IEND") {
      break;
    }
  }
  if (width <= 0 || height <= 0 || channels == 0 || width > 16384 || height > 16384) return false;
  std::size_t stride = static_cast<std::size_t>(width) * channels;
  std::string raw;
  if (!Inflate(packed, static_cast<std::size_t>(height) * (stride + 1), raw) ||
      !Unfilter(raw, height, stride, channels))
    return false;
  RgbImage decoded{width, height, {}};
  decoded.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* px = reinterpret_cast<const std::uint8_t*>(raw.data()) + static_cast<std::size_t>(y) * (stride + 1) + 1;
    for (int x = 0; x < width; ++x, px += channels)
      decoded.pixels.push_back((std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2]);
  }
  image = std::move(decoded);
  return true;
}

#else

std::string EncodePng(const RgbImage&) { return {}; }
bool DecodePng(const std::string&, RgbImage&) { return false; }

#endif

bool WritePngFile(const std::string& path, const RgbImage& image) {
  std::string bytes = EncodePng(image);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

bool ReadPngFile(const std::string& path, RgbImage& image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodePng(bytes, image);
}

}  // namespace pc
