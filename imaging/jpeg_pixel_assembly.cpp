/*
 * Turns the coefficients into RGB one unit at a time. For each unit, every component's block rows
 * are inverse-transformed into that component's SampleRing. Then every picture row that the unit
 * completes is converted and appended to out.rgb, and the bytes added since the last hand-off go
 * to the consumer. Rows are converted strictly in order through nextRow_. Each ring keeps only two
 * units, so the samples of unit u are overwritten by unit u+2.
 */
#include "imaging/jpeg_pixel_assembly.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "imaging/chroma_upsampling.h"
#include "imaging/huge_pages.h"
#include "imaging/inverse_dct.h"
#include "imaging/ycc_to_rgb.h"

namespace morva::imaging {

namespace {

constexpr std::uint64_t kBlockSize = 8;

// One component's samples for the two most recent units (rows of minimum coded units): every
// row the chroma rules read lies in the current unit or the one before.
class SampleRing {
 public:
  // Holds 2*rowsPerUnit rows, each 8 samples per block across blocksWide blocks; blocksWide comes
  // from the coefficients, not from the picture width.
  SampleRing(std::uint32_t blocksWide, std::uint64_t rowsPerUnit)
      : stride_(kBlockSize * blocksWide), rows_(2 * rowsPerUnit), samples_(stride_ * rows_) {}

  // Rows are addressed by their index in the whole component and wrap modulo the ring's height.
  // With 32 stored rows, for example, component row 40 lands in slot 8.
  std::uint8_t* row(std::uint64_t storedRow) { return samples_.data() + (storedRow % rows_) * stride_; }
  std::ptrdiff_t stride() const { return static_cast<std::ptrdiff_t>(stride_); }

 private:
  std::size_t stride_;
  std::size_t rows_;
  std::vector<std::uint8_t> samples_;
};

class Assembler {
 public:
  Assembler(JpegCoefficients& source, DecodedPicture& out, const PixelConsumer& finishedRows,
            const BlockRowFetch& blockRow)
      : source_(source),
        out_(out),
        finishedRows_(finishedRows),
        blockRow_(blockRow),
        width_(source.width()),
        height_(source.height()),
        colour_(source.componentCount() == 3),
        horizontallySubsampled_(colour_ && source.lumaHorizontalSampling() == 2),
        verticallySubsampled_(colour_ && source.lumaVerticalSampling() == 2),
        unitHeight_(verticallySubsampled_ ? 2 * kBlockSize : kBlockSize),
        chromaCount_(horizontallySubsampled_ ? std::max<std::uint64_t>(width_ / 2, 1) : width_) {
    for (int c = 0; c < source.componentCount(); ++c) {
      // The luma of a vertically subsampled picture needs two block rows (16 sample rows) per
      // unit; every other component needs one.
      rings_.emplace_back(source.blocksWide(c), kBlockSize * blockRowsPerUnit(c));
    }
    if (horizontallySubsampled_ || verticallySubsampled_) {
      // The scratch rows are needed only when chroma must be resized, and convertRow touches them
      // only in that case.
      blended_.resize(chromaCount_);
      cb_.resize(width_);
      cr_.resize(width_);
    }
  }

  bool run() {
    // Rows are added one at a time, so clearing each new row happens in cache just before it
    // is written instead of in one separate pass over the whole picture.
    reserveInHugePages(out_.rgb, width_ * height_ * 3);
    // The unit count rounds up: a height of 20 with 16-row units gives 2 units, and only part of
    // the second lies inside the picture.
    const std::uint64_t units = (height_ + unitHeight_ - 1) / unitHeight_;
    std::size_t handedBytes = 0;
    for (std::uint64_t unit = 0; unit < units; ++unit) {
      // A block row that cannot be had ends the run with out.width and out.height still unset.
      if (!transformUnit(unit)) return false;
      while (nextRow_ < height_ && unitCompleting(nextRow_) <= unit) convertRow(nextRow_++);
      // The buffer was reserved whole, so rows already handed on never move.
      if (finishedRows_ && out_.rgb.size() > handedBytes) {
        // Only the bytes added since the previous hand-off go on; a unit that completed no row
        // hands over nothing.
        finishedRows_(std::span(out_.rgb).subspan(handedBytes));
        handedBytes = out_.rgb.size();
      }
    }
    out_.width = width_;
    out_.height = height_;
    return true;
  }

 private:
  std::uint64_t blockRowsPerUnit(int component) const { return component == 0 && verticallySubsampled_ ? 2 : 1; }

  std::uint64_t unitCompleting(std::uint64_t y) const {
    // Without vertical subsampling, row y needs only its own unit, y/8. Otherwise the row waits
    // until the unit that mcuRowCompleting(y, height_) names has been transformed.
    return verticallySubsampled_ ? mcuRowCompleting(y, height_) : y / kBlockSize;
  }

  bool transformUnit(std::uint64_t unit) {
    for (int c = 0; c < static_cast<int>(rings_.size()); ++c) {
      const std::uint64_t perUnit = blockRowsPerUnit(c);
      // The end is clamped to blocksHigh, so the last unit may hold fewer block rows. For luma
      // with 5 block rows and perUnit 2, unit 2 gets only row 4.
      const std::uint64_t end = std::min<std::uint64_t>((unit + 1) * perUnit, source_.blocksHigh(c));
      for (std::uint64_t blockRow = unit * perUnit; blockRow < end; ++blockRow) {
        const auto row = static_cast<std::uint32_t>(blockRow);
        // A fetch given by the caller takes precedence over source_.blockRow, and a nullptr from
        // either aborts the unit.
        const std::int16_t* coefficients = blockRow_ ? blockRow_(c, row) : source_.blockRow(c, row);
        if (coefficients == nullptr) return false;
        inverseDctBlocks(coefficients, source_.blocksWide(c), source_.quantTable(c),
                         rings_[c].row(blockRow * kBlockSize), rings_[c].stride());
      }
    }
    return true;
  }

  // Full-width chroma of picture row y.
  void chromaRow(int component, std::uint64_t y, std::uint8_t* out) {
    SampleRing& ring = rings_[component];
    if (verticallySubsampled_) {
      const ChromaRowBlend blend = verticalChromaBlend(y, height_);
      blendChromaRows(ring.row(blend.upperRow), ring.row(blend.lowerRow), blend.upperWeight, blend.lowerWeight,
                      blended_.data(), chromaCount_);
    } else {
      const std::uint8_t* row = ring.row(y);
      // Without vertical subsampling, the same stored row serves as both neighbours with equal
      // weights, so the column step below always starts from blended_.
      blendChromaRows(row, row, 2, 2, blended_.data(), chromaCount_);
    }
    if (horizontallySubsampled_) {
      upsampleChromaColumns(blended_.data(), out, width_);
    } else {
      finishChromaColumns(blended_.data(), out, width_);
    }
  }

  void convertRow(std::uint64_t y) {
    // Grows the buffer by exactly one row, so rows must be converted in order from 0; the growth
    // stays within the size reserved in run.
    out_.rgb.resize((y + 1) * width_ * 3);
    std::uint8_t* rgb = out_.rgb.data() + y * width_ * 3;
    const std::uint8_t* luma = rings_[0].row(y);
    if (!colour_) {
      greyRowToRgb(luma, rgb, width_);
    } else if (!horizontallySubsampled_ && !verticallySubsampled_) {
      yccRowToRgb(luma, rings_[1].row(y), rings_[2].row(y), rgb, width_);
    } else {
      chromaRow(1, y, cb_.data());
      chromaRow(2, y, cr_.data());
      yccRowToRgb(luma, cb_.data(), cr_.data(), rgb, width_);
    }
  }

  JpegCoefficients& source_;
  DecodedPicture& out_;
  // Held by reference, so the assembler must not outlive the caller's function objects;
  // assembleJpegPixels meets this by running a temporary at once.
  const PixelConsumer& finishedRows_;
  const BlockRowFetch& blockRow_;
  const std::uint64_t width_;
  const std::uint64_t height_;
  const bool colour_;
  const bool horizontallySubsampled_;
  const bool verticallySubsampled_;
  const std::uint64_t unitHeight_;
  const std::uint64_t chromaCount_;
  std::vector<SampleRing> rings_;
  std::vector<std::int16_t> blended_;
  std::vector<std::uint8_t> cb_;
  std::vector<std::uint8_t> cr_;
  // The next picture row to convert. It carries over between units because each unit converts only
  // the rows it completes.
  std::uint64_t nextRow_ = 0;
};

}  // namespace

bool assembleJpegPixels(JpegCoefficients& coefficients, DecodedPicture& out, const PixelConsumer& finishedRows,
                        const BlockRowFetch& blockRow) {
  return Assembler(coefficients, out, finishedRows, blockRow).run();
}

}  // namespace morva::imaging
