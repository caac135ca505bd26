// The entropy-coded side of a JPEG: markers, Huffman decoding and progressive refinement are
// libjpeg's; this class hands out the quantised coefficients of a complete, supported picture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace morva::imaging {

class JpegCoefficients {
 public:
  JpegCoefficients();
  ~JpegCoefficients();
  JpegCoefficients(const JpegCoefficients&) = delete;
  JpegCoefficients& operator=(const JpegCoefficients&) = delete;

  // Reads every scan of `data`, which starts with the start-of-image marker. False when the
  // frame is not supported (see jpeg_coefficients.cpp), the data is corrupt or truncated, or
  // any coefficient was never fully coded.
  bool read(std::span<const std::uint8_t> data);

  std::uint32_t width() const;
  std::uint32_t height() const;
  int componentCount() const;  // 1 (grey) or 3 (Y, Cb, Cr)
  // Sampling factors of the first component; the others are always 1x1.
  int lumaHorizontalSampling() const;
  int lumaVerticalSampling() const;
  // Blocks per row and block rows of a component that hold picture samples.
  std::uint32_t blocksWide(int component) const;
  std::uint32_t blocksHigh(int component) const;
  // 64 quantisation steps in natural order.
  const std::uint16_t* quantTable(int component) const;
  // blocksWide(component) consecutive blocks of 64 coefficients in natural order;
  // nullptr if the row cannot be had.
  const std::int16_t* blockRow(int component, std::uint32_t row);
  // Payloads of every APP1 segment, in file order.
  std::vector<std::span<const std::uint8_t>> app1Segments() const;

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace morva::imaging
