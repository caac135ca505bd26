/*
 * Builds a JPEG in memory from caller-chosen quantised coefficients through libjpeg's
 * coefficient-writing path. The sampling list sets the component count, the colour space and each
 * component's factors. Both quantisation tables are forced to all ones, so stored coefficients
 * equal dequantised ones. An optional progressive script replaces the default single sequential
 * scan. blocksWide and blocksHigh give each component's block grid; they are used both to size the
 * padded virtual block arrays and to fill them from picture.block before compression finishes.
 */
#include "coefficient_jpeg.h"

// clang-format off
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <stdexcept>

namespace morva::test {

namespace {

// Integer division rounded up, e.g. 17 over 8 gives 3.
std::uint32_t ceilDiv(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

// Largest sampling factor over all components in one direction. It is at least 1 even for an empty
// list.
int maxFactor(const CoefficientPicture& picture, bool horizontal) {
  int largest = 1;
  for (const auto& [h, v] : picture.sampling) largest = std::max(largest, horizontal ? h : v);
  return largest;
}

J_COLOR_SPACE colourSpace(std::size_t components) {
  switch (components) {
    case 1: return JCS_GRAYSCALE;
    case 3: return JCS_YCbCr;
    case 4: return JCS_CMYK;
    default: return JCS_UNKNOWN;
  }
}

}  // namespace

// A component's sample width is width × h / hmax rounded up, then counted in 8-wide blocks. With
// width 20 and sampling {2,1},{1,1}: luma has 20 samples, giving 3 blocks, and chroma has 10,
// giving 2 blocks.
std::uint32_t blocksWide(const CoefficientPicture& picture, int component) {
  const int h = picture.sampling[static_cast<std::size_t>(component)].first;
  return ceilDiv(ceilDiv(std::uint64_t{picture.width} * h, maxFactor(picture, true)), 8);
}

std::uint32_t blocksHigh(const CoefficientPicture& picture, int component) {
  const int v = picture.sampling[static_cast<std::size_t>(component)].second;
  return ceilDiv(ceilDiv(std::uint64_t{picture.height} * v, maxFactor(picture, false)), 8);
}

std::vector<std::uint8_t> writeCoefficientJpeg(const CoefficientPicture& picture) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);

  const auto components = static_cast<int>(picture.sampling.size());
  info.image_width = picture.width;
  info.image_height = picture.height;
  info.input_components = components;
  info.in_color_space = colourSpace(picture.sampling.size());
  // Defaults must follow in_color_space, because jpeg_set_defaults reads it, and must precede the
  // overrides below, which it would otherwise reset. optimize_coding builds Huffman tables from
  // the actual coefficients.
  jpeg_set_defaults(&info);
  info.optimize_coding = TRUE;
  unsigned int ones[64];
  std::fill(std::begin(ones), std::end(ones), 1u);
  // Tables 0 and 1 of ones at 100% scaling make every quantisation step 1.
  for (int table = 0; table < 2; ++table) jpeg_add_quant_table(&info, table, ones, 100, TRUE);

  std::vector<jpeg_scan_info> scans;
  for (const Scan& scan : picture.scans) {
    jpeg_scan_info written{};
    written.comps_in_scan = static_cast<int>(scan.components.size());
    std::copy(scan.components.begin(), scan.components.end(), written.component_index);
    written.Ss = scan.firstCoefficient;
    written.Se = scan.lastCoefficient;
    written.Ah = scan.previousBit;
    written.Al = scan.bit;
    scans.push_back(written);
  }
  // The scans vector stays alive until jpeg_finish_compress, since libjpeg keeps only the pointer.
  // An empty script leaves the default sequential scan.
  if (!scans.empty()) {
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }

  std::vector<jvirt_barray_ptr> arrays(picture.sampling.size());
  for (int c = 0; c < components; ++c) {
    const auto [h, v] = picture.sampling[static_cast<std::size_t>(c)];
    info.comp_info[c].h_samp_factor = h;
    info.comp_info[c].v_samp_factor = v;
    // Array dimensions are rounded up to a multiple of the sampling factor so whole MCUs fit. Only
    // the blocksWide × blocksHigh area is filled below; the padding keeps the zeros requested with
    // pre-zero TRUE.
    const auto wide = (blocksWide(picture, c) + h - 1) / h * h;
    const auto high = (blocksHigh(picture, c) + v - 1) / v * v;
    arrays[static_cast<std::size_t>(c)] =
        info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE, wide, high, v);
  }
  // jpeg_write_coefficients realises the virtual arrays, so block access is only possible after
  // it. All blocks must be filled before jpeg_finish_compress encodes them.
  jpeg_write_coefficients(&info, arrays.data());
  for (int c = 0; c < components; ++c) {
    for (std::uint32_t row = 0; row < blocksHigh(picture, c); ++row) {
      JBLOCKARRAY rows = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                      arrays[static_cast<std::size_t>(c)], row, 1, TRUE);
      for (std::uint32_t column = 0; column < blocksWide(picture, c); ++column) {
        const Block block = picture.block(c, row, column);
        std::copy(block.begin(), block.end(), rows[0][column]);
      }
    }
  }
  jpeg_finish_compress(&info);
  // The bytes are copied out before jpeg_destroy_compress. The buffer that jpeg_mem_dest allocated
  // is released with free.
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

Block flatBlock(int value) {
  Block block{};
  // Only the DC is set, to (value − 128) × 8, so a value of 200 gives 576. The reference in the
  // inverse DCT test turns 576 back into samples of 200.
  block[0] = static_cast<std::int16_t>((value - 128) * 8);
  return block;
}

}  // namespace morva::test
