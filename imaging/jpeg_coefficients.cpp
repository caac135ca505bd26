#include "imaging/jpeg_coefficients.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jpegint.h>  // the coefficient arrays while the scans are still being read
#include <jerror.h>
// clang-format on

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <string>

#include "imaging/picture_limits.h"

namespace morva::imaging {

namespace {

// Progressive files of legitimate encoders have a few dozen scans; each scan walks the whole
// picture, so an endless run of empty scans would take unbounded time.
constexpr int kMaxScans = 500;

// Blocks one row of minimum coded units may hold. Within the size and sampling limits a row
// holds at most 4096 units of 4 blocks, so this only restates the bound the rows are built for.
constexpr std::uint64_t kMaxBlocksPerMcuRow = 16384;

// libjpeg reports failures through these callbacks. Errors, warnings about corrupt data and
// frames this decoder refuses leave by longjmp to the one setjmp in `guarded`.
struct ErrorState {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole state
  std::jmp_buf escape;
  std::array<bool, 256> componentScanned{};  // by component id
  int scans = 0;
  std::string failure;  // why the last call failed, in plain words
};

// Leaves for the setjmp with the reason given, or with libjpeg's own message for what it reports.
[[noreturn]] void escapeWith(j_common_ptr info, const char* reason) {
  auto* state = reinterpret_cast<ErrorState*>(info->err);
  if (reason != nullptr) {
    state->failure = reason;
  } else {
    std::array<char, JMSG_LENGTH_MAX> message{};
    info->err->format_message(info, message.data());
    state->failure = info->err->msg_code == JWRN_JPEG_EOF ? "truncated JPEG (" : "damaged or unsupported JPEG (";
    state->failure += message.data();
    state->failure += ")";
  }
  std::longjmp(state->escape, 1);
}

[[noreturn]] void escape(j_common_ptr info) { escapeWith(info, nullptr); }

// Warnings that say nothing about the coded pixels. Every other warning means data was
// missing, corrupt or inconsistent and libjpeg would carry on by guessing.
bool isHarmlessWarning(int code) { return code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR; }

void onMessage(j_common_ptr info, int level) {
  auto* state = reinterpret_cast<ErrorState*>(info->err);
  const int code = info->err->msg_code;
  if (level < 0) {
    if (!isHarmlessWarning(code)) escape(info);
    return;
  }
  switch (code) {
    case JTRC_DAC:  // arithmetic-coding conditioning tables: arithmetic coding is refused
      escapeWith(info, "unsupported JPEG (arithmetic coding)");
    case JTRC_SOS:
      if (++state->scans > kMaxScans) escapeWith(info, "damaged JPEG (too many scans)");
      break;
    case JTRC_SOS_COMPONENT:
      state->componentScanned[static_cast<std::size_t>(info->err->msg_parm.i[0] & 0xFF)] = true;
      break;
    default: break;
  }
}

void printNothing(j_common_ptr) {}

// libjpeg holds every coefficient of the picture at once (two bytes per sample). It may use at
// most half the machine's memory for them; beyond that the read fails instead of the system
// running out of memory.
long coefficientMemoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;  // unknown: no limit
  return pages / 2 * pageSize;
}

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

bool supportedSampling(const jpeg_decompress_struct& frame) {
  const jpeg_component_info& luma = frame.comp_info[0];
  if (luma.h_samp_factor < 1 || luma.h_samp_factor > 2 || luma.v_samp_factor < 1 || luma.v_samp_factor > 2) {
    return false;
  }
  for (int c = 1; c < frame.num_components; ++c) {
    if (frame.comp_info[c].h_samp_factor != 1 || frame.comp_info[c].v_samp_factor != 1) return false;
  }
  return true;
}

bool distinctComponentIds(const jpeg_decompress_struct& frame) {
  for (int a = 0; a < frame.num_components; ++a) {
    for (int b = a + 1; b < frame.num_components; ++b) {
      if (frame.comp_info[a].component_id == frame.comp_info[b].component_id) return false;
    }
  }
  return true;
}

std::uint64_t blocksPerMcuRow(const jpeg_decompress_struct& frame) {
  if (frame.num_components == 1) return ceilDiv(frame.image_width, 8);  // one block per unit
  const jpeg_component_info& luma = frame.comp_info[0];
  const std::uint64_t unitsPerRow = ceilDiv(frame.image_width, 8u * static_cast<unsigned>(luma.h_samp_factor));
  const auto blocksPerUnit = static_cast<std::uint64_t>(luma.h_samp_factor * luma.v_samp_factor + 2);
  return unitsPerRow * blocksPerUnit;
}

// Every block of every component costs at least one bit of entropy-coded data, so a header
// that claims more blocks than 8 per byte of the file cannot be backed by its data. Checking
// this before libjpeg allocates its coefficient arrays keeps a tiny file from claiming gigabytes.
bool dataCanHoldBlocks(const jpeg_decompress_struct& frame, std::size_t bytes) {
  std::uint64_t blocks = 0;
  for (int c = 0; c < frame.num_components; ++c) {
    blocks += std::uint64_t{frame.comp_info[c].width_in_blocks} * frame.comp_info[c].height_in_blocks;
  }
  return blocks <= std::uint64_t{bytes} * 8;
}

// 8-bit Huffman frames (SOF0, SOF1, SOF2; libjpeg refuses the other frame types) of one grey or
// three YCbCr components, luma sampled 1 or 2 each way and chroma 1x1, 1..32768 pixels each way.
bool supportedFrame(const jpeg_decompress_struct& frame) {
  return frame.data_precision == 8 && !frame.arith_code && (frame.num_components == 1 || frame.num_components == 3) &&
         frame.image_width >= 1 && frame.image_width <= kMaxPictureSide && frame.image_height >= 1 &&
         frame.image_height <= kMaxPictureSide && supportedSampling(frame) && distinctComponentIds(frame) &&
         blocksPerMcuRow(frame) <= kMaxBlocksPerMcuRow;
}

// libjpeg calls its progress monitor after each row of minimum coded units it decodes.
struct ProgressState {
  jpeg_progress_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole state
  const std::function<void()>* moreRowsFinal = nullptr;
};

void onProgress(j_common_ptr info) {
  const auto* state = reinterpret_cast<const ProgressState*>(reinterpret_cast<j_decompress_ptr>(info)->progress);
  (*state->moreRowsFinal)();
}

}  // namespace

// The frame as its header described it. libjpeg writes a later frame header over its own copy
// before refusing it, while the scans are read and a second thread may be assembling rows, so
// the picture's shape is read from this copy, taken once the header has passed.
struct FrameShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  int lumaHorizontalSampling = 1;
  int lumaVerticalSampling = 1;
  std::array<std::uint32_t, 3> blocksWide{};
  std::array<std::uint32_t, 3> blocksHigh{};

  explicit FrameShape(const jpeg_decompress_struct& frame)
      : width(frame.image_width),
        height(frame.image_height),
        components(frame.num_components),
        lumaHorizontalSampling(frame.comp_info[0].h_samp_factor),
        lumaVerticalSampling(frame.comp_info[0].v_samp_factor) {
    for (int c = 0; c < components; ++c) {
      blocksWide[static_cast<std::size_t>(c)] = frame.comp_info[c].width_in_blocks;
      blocksHigh[static_cast<std::size_t>(c)] = frame.comp_info[c].height_in_blocks;
    }
  }
  FrameShape() = default;
};

struct JpegCoefficients::Session {
  jpeg_decompress_struct frame{};
  FrameShape shape;
  ErrorState errors{};
  ProgressState progress{};
  jvirt_barray_ptr* arrays = nullptr;
  bool readingScans = false;

  Session() {
    frame.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = escape;
    errors.manager.emit_message = onMessage;
    errors.manager.output_message = printNothing;
  }
  ~Session() { jpeg_destroy_decompress(&frame); }  // also safe when creation failed
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs libjpeg calls that may fail; false when they did. `call` must hold no objects with
  // destructors, since a failure leaves it by longjmp.
  template <class Call>
  bool guarded(Call&& call) {
    if (setjmp(errors.escape) != 0) return false;
    call();
    return true;
  }

  // Every coefficient of every component must have been coded to full precision.
  bool complete() const {
    for (int c = 0; c < frame.num_components; ++c) {
      if (frame.progressive_mode) {
        for (int k = 0; k < DCTSIZE2; ++k) {
          if (frame.coef_bits[c][k] != 0) return false;
        }
      } else if (!errors.componentScanned[static_cast<std::size_t>(frame.comp_info[c].component_id)]) {
        return false;
      }
    }
    return true;
  }
};

JpegCoefficients::JpegCoefficients() : session_(std::make_unique<Session>()) {}

JpegCoefficients::~JpegCoefficients() = default;

bool JpegCoefficients::read(std::span<const std::uint8_t> data) { return readHeader(data) && readScans(); }

bool JpegCoefficients::readHeader(std::span<const std::uint8_t> data) {
  Session& s = *session_;
  jpeg_decompress_struct& frame = s.frame;
  int header = 0;
  const bool headerRead = s.guarded([&] {
    jpeg_create_decompress(&frame);
    frame.mem->max_memory_to_use = coefficientMemoryLimit();
    jpeg_mem_src(&frame, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&frame, JPEG_APP0 + 1, 0xFFFF);
    header = jpeg_read_header(&frame, TRUE);
  });
  if (!headerRead) return false;
  if (header != JPEG_HEADER_OK || !supportedFrame(frame)) {
    s.errors.failure =
        "unsupported JPEG (only 8-bit Huffman-coded pictures of 1 or 3 components, at most 32768 pixels a side)";
    return false;
  }
  // Most often a file cut short, such as a download or a copy that did not finish.
  if (!dataCanHoldBlocks(frame, data.size())) {
    s.errors.failure = "truncated JPEG (" + std::to_string(data.size()) + " bytes cannot hold its " +
                       std::to_string(frame.image_width) + " x " + std::to_string(frame.image_height) + " pixels)";
    return false;
  }
  s.shape = FrameShape(frame);
  return true;
}

bool JpegCoefficients::readScans(const std::function<void()>& moreRowsFinal) {
  Session& s = *session_;
  if (moreRowsFinal && singleScan()) {
    s.progress.manager.progress_monitor = onProgress;
    s.progress.moreRowsFinal = &moreRowsFinal;
    s.frame.progress = &s.progress.manager;
  }
  s.readingScans = true;
  jvirt_barray_ptr* arrays = nullptr;
  const bool read = s.guarded([&] { arrays = jpeg_read_coefficients(&s.frame); });
  s.readingScans = false;
  s.frame.progress = nullptr;
  if (!read || arrays == nullptr) return false;
  s.arrays = arrays;
  if (s.complete()) return true;
  s.errors.failure = "truncated JPEG (a scan is missing)";
  return false;
}

const std::string& JpegCoefficients::failure() const { return session_->errors.failure; }

bool JpegCoefficients::singleScan() const {
  // The header read stops at the first scan's header, so its component count is known.
  return !session_->frame.progressive_mode && session_->frame.comps_in_scan == session_->frame.num_components;
}

std::uint32_t JpegCoefficients::finalBlockRows(int component) const {
  const Session& s = *session_;
  if (!s.readingScans || s.frame.progress == nullptr) return 0;
  const jpeg_component_info& info = s.frame.comp_info[component];
  const std::uint64_t rows = std::uint64_t{s.frame.input_iMCU_row} * static_cast<std::uint64_t>(info.v_samp_factor);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, info.height_in_blocks));
}

std::uint32_t JpegCoefficients::width() const { return session_->shape.width; }

std::uint32_t JpegCoefficients::height() const { return session_->shape.height; }

int JpegCoefficients::componentCount() const { return session_->shape.components; }

int JpegCoefficients::lumaHorizontalSampling() const { return session_->shape.lumaHorizontalSampling; }

int JpegCoefficients::lumaVerticalSampling() const { return session_->shape.lumaVerticalSampling; }

std::uint32_t JpegCoefficients::blocksWide(int component) const {
  return session_->shape.blocksWide.at(static_cast<std::size_t>(component));
}

std::uint32_t JpegCoefficients::blocksHigh(int component) const {
  return session_->shape.blocksHigh.at(static_cast<std::size_t>(component));
}

const std::uint16_t* JpegCoefficients::quantTable(int component) const {
  return session_->frame.comp_info[component].quant_table->quantval;
}

const std::int16_t* JpegCoefficients::blockRow(int component, std::uint32_t row) {
  Session& s = *session_;
  JBLOCKARRAY rows = nullptr;
  const bool accessed = s.guarded([&] {
    rows =
        s.frame.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&s.frame), s.arrays[component], row, 1, FALSE);
  });
  return accessed ? rows[0][0] : nullptr;
}

const std::int16_t* JpegCoefficients::finalBlockRow(int component, std::uint32_t row) const {
  // The arrays were set up in memory before the first row was decoded; a decoded row is only
  // looked up, and libjpeg touches it no more.
  jpeg_decompress_struct& frame = session_->frame;
  const JBLOCKARRAY rows = frame.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&frame),
                                                         frame.coef->coef_arrays[component], row, 1, FALSE);
  return rows[0][0];
}

std::vector<std::span<const std::uint8_t>> JpegCoefficients::app1Segments() const {
  std::vector<std::span<const std::uint8_t>> segments;
  for (jpeg_saved_marker_ptr m = session_->frame.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) segments.emplace_back(m->data, m->data_length);
  }
  return segments;
}

}  // namespace morva::imaging
