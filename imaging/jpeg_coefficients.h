// The entropy-coded side of a JPEG: markers, Huffman decoding and progressive refinement are
// libjpeg's; this class hands out the quantised coefficients of a complete, supported picture,
// and those rows of a single-scan picture that are final while the rest is still being read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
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

  // read in two steps. After readHeader the picture's size, components, sampling and APP1
  // segments are known; `data` must outlive readScans.
  bool readHeader(std::span<const std::uint8_t> data);
  // `moreRowsFinal`, when set, is called on this thread each time further block rows have
  // become final while the scans are read (see finalBlockRows); it must neither throw nor
  // call back into this object except for finalBlockRows and finalBlockRow.
  bool readScans(const std::function<void()>& moreRowsFinal = {});
  // Why read, readHeader or readScans failed, in plain words ("truncated JPEG (...)").
  const std::string& failure() const;

  // Whether the picture is coded in one scan of all its components: libjpeg refuses any
  // further scan, so each block row is final once that scan has passed it.
  bool singleScan() const;
  // Block rows of a component final so far while a single-scan picture is read; 0 otherwise.
  std::uint32_t finalBlockRows(int component) const;
  // blockRow for a row below finalBlockRows, which needs no error handling: it cannot fail.
  const std::int16_t* finalBlockRow(int component, std::uint32_t row) const;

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
