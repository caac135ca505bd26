#include "imaging/inverse_dct.h"

#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "imaging/vector_clones.h"

namespace morva::imaging {

namespace {

// Eight lanes: one lane per row (or column) of a block, so one butterfly transforms all eight.
using I16x8 = std::int16_t __attribute__((vector_size(16)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using I32x8 = std::int32_t __attribute__((vector_size(32)));
using U32x8 = std::uint32_t __attribute__((vector_size(32)));
using I64x8 = std::int64_t __attribute__((vector_size(64)));
using U8x8 = std::uint8_t __attribute__((vector_size(8)));

template <class V>
using Lane = std::remove_cvref_t<decltype(std::declval<V>()[0])>;

// Every intermediate value of one butterfly is an integer combination of its eight inputs whose
// absolute weights sum to at most 61214 (< 2^16), plus the bias. With inputs within +-32767 and
// the larger bias of the column pass, no value reaches 2^31, so 32-bit lanes are exact; blocks
// outside that range take 64-bit lanes, which no input of 16-bit coefficients and tables can
// overflow.
constexpr std::int32_t kNarrowInputLimit = 32767;

constexpr int kRowShift = 11;
constexpr int kColumnShift = 18;
constexpr std::int32_t kRowBias = 1 << (kRowShift - 1);
constexpr std::int32_t kColumnBias = (128 << kColumnShift) + (1 << (kColumnShift - 1));

// 8x8 transpose from interleaves of 32-bit, then 64-bit pairs, then 128-bit halves; with 32-bit
// lanes each step is a single AVX2 instruction.
template <class V>
[[gnu::always_inline]] inline void transpose(V (&m)[8]) {
  V pairs[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; r += 2) {
    pairs[r] = __builtin_shufflevector(m[r], m[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    pairs[r + 1] = __builtin_shufflevector(m[r], m[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  V quads[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; r += 4) {
    quads[r] = __builtin_shufflevector(pairs[r], pairs[r + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    quads[r + 1] = __builtin_shufflevector(pairs[r], pairs[r + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    quads[r + 2] = __builtin_shufflevector(pairs[r + 1], pairs[r + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    quads[r + 3] = __builtin_shufflevector(pairs[r + 1], pairs[r + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
#pragma GCC unroll 8
  for (int r = 0; r < 4; ++r) {
    m[r] = __builtin_shufflevector(quads[r], quads[r + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    m[r + 4] = __builtin_shufflevector(quads[r], quads[r + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// One-dimensional transform of v[0..7] in every lane, in place, descaled by (x + bias) >> shift.
// The bias enters through the DC terms, which reach every output exactly once.
template <class V>
[[gnu::always_inline]] inline void butterfly(V (&v)[8], Lane<V> bias, int shift) {
  using E = Lane<V>;
  // Even part.
  const V z1 = (v[2] + v[6]) * E{4433};
  const V evenLow = z1 + v[6] * E{-15137};
  const V evenHigh = z1 + v[2] * E{6270};
  const V dcSum = (v[0] + v[4]) * E{8192} + bias;
  const V dcDifference = (v[0] - v[4]) * E{8192} + bias;
  const V t10 = dcSum + evenHigh;
  const V t13 = dcSum - evenHigh;
  const V t11 = dcDifference + evenLow;
  const V t12 = dcDifference - evenLow;

  // Odd part.
  V o0 = v[7], o1 = v[5], o2 = v[3], o3 = v[1];
  V za = o0 + o3, zb = o1 + o2, zc = o0 + o2, zd = o1 + o3;
  const V z5 = (zc + zd) * E{9633};
  o0 *= E{2446};
  o1 *= E{16819};
  o2 *= E{25172};
  o3 *= E{12299};
  za *= E{-7373};
  zb *= E{-20995};
  zc = zc * E{-16069} + z5;
  zd = zd * E{-3196} + z5;
  o0 = o0 + za + zc;
  o1 = o1 + zb + zd;
  o2 = o2 + zb + zc;
  o3 = o3 + za + zd;

  v[0] = (t10 + o3) >> shift;
  v[7] = (t10 - o3) >> shift;
  v[1] = (t11 + o2) >> shift;
  v[6] = (t11 - o2) >> shift;
  v[2] = (t12 + o1) >> shift;
  v[5] = (t12 - o1) >> shift;
  v[3] = (t13 + o0) >> shift;
  v[4] = (t13 - o0) >> shift;
}

// Transforms every row of v (v[r] is row r, lanes are columns) and leaves the results in the
// same layout, ready for the column pass.
template <class V>
[[gnu::always_inline]] inline void rowPass(V (&v)[8]) {
  transpose(v);  // lanes become rows, so each lane transforms one row
  butterfly(v, kRowBias, kRowShift);
  transpose(v);  // lanes become columns again
}

template <class V>
[[gnu::always_inline]] inline void columnPassAndStore(V (&v)[8], std::uint8_t* out, std::ptrdiff_t stride) {
  butterfly(v, kColumnBias, kColumnShift);
  const V zero{};
  const V maximum = zero + 255;
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    V clamped = v[y] < zero ? zero : v[y];
    clamped = clamped > maximum ? maximum : clamped;
    // Narrowing in steps keeps the conversion in vector registers; the values already fit.
    const I16x8 halves = __builtin_convertvector(__builtin_convertvector(clamped, I32x8), I16x8);
    const U8x8 samples = __builtin_convertvector(halves, U8x8);
    std::memcpy(out + y * stride, &samples, sizeof samples);
  }
}

[[gnu::always_inline]] inline bool withinNarrowLimit(const I32x8 (&v)[8]) {
  // x + limit, taken unsigned, is at most 2 * limit exactly when -limit <= x <= limit.
  U32x8 largest{};
#pragma GCC unroll 8
  for (const I32x8& row : v) {
    const U32x8 shifted = __builtin_convertvector(row, U32x8) + std::uint32_t{kNarrowInputLimit};
    largest = largest > shifted ? largest : shifted;
  }
  const auto outside = largest > std::uint32_t{2 * kNarrowInputLimit};
  std::uint64_t words[4];
  std::memcpy(words, &outside, sizeof words);
  return (words[0] | words[1] | words[2] | words[3]) == 0;
}

[[gnu::always_inline]] inline void widen(const I32x8 (&narrow)[8], I64x8 (&wide)[8]) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) wide[r] = __builtin_convertvector(narrow[r], I64x8);
}

// A block whose AC coefficients are all zero is flat: the full transform gives every sample
// 128 + ((dc + 4) >> 3), clamped.
[[gnu::always_inline]] inline bool onlyDc(const I16x8 (&coefficients)[8]) {
  I16x8 any = coefficients[0] & I16x8{0, -1, -1, -1, -1, -1, -1, -1};
#pragma GCC unroll 8
  for (int r = 1; r < 8; ++r) any |= coefficients[r];
  std::uint64_t words[2];
  std::memcpy(words, &any, sizeof words);
  return (words[0] | words[1]) == 0;
}

[[gnu::always_inline]] inline void fillFlat(std::int64_t dequantisedDc, std::uint8_t* out, std::ptrdiff_t stride) {
  std::int64_t sample = 128 + ((dequantisedDc + 4) >> 3);
  sample = sample < 0 ? 0 : (sample > 255 ? 255 : sample);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) std::memset(out + y * stride, static_cast<int>(sample), 8);
}

[[gnu::always_inline]] inline void transformBlock(const std::int16_t* block, const I32x8 (&quant)[8], std::uint8_t* out,
                                                  std::ptrdiff_t stride) {
  I16x8 coefficients[8];
  std::memcpy(coefficients, block, sizeof coefficients);
  if (onlyDc(coefficients)) {
    fillFlat(std::int64_t{block[0]} * quant[0][0], out, stride);
    return;
  }
  // |coefficient| <= 32768 and quant <= 65535, so every product fits 32 bits.
  I32x8 v[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    const std::int16_t* c = block + 8 * r;  // built lane by lane: one sign-extending load
    v[r] = I32x8{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]} * quant[r];
  }

  I64x8 wide[8];
  if (!withinNarrowLimit(v)) {
    widen(v, wide);
    rowPass(wide);
    columnPassAndStore(wide, out, stride);
    return;
  }
  rowPass(v);
  if (!withinNarrowLimit(v)) {
    widen(v, wide);
    columnPassAndStore(wide, out, stride);
    return;
  }
  columnPassAndStore(v, out, stride);
}

}  // namespace

MORVA_AVX2_CLONE
void inverseDctBlocks(const std::int16_t* coefficients, std::size_t blockCount, const std::uint16_t* quantTable,
                      std::uint8_t* out, std::ptrdiff_t stride) {
  I32x8 quant[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    U16x8 row;
    std::memcpy(&row, quantTable + 8 * r, sizeof row);
    quant[r] = __builtin_convertvector(row, I32x8);
  }
  for (std::size_t b = 0; b < blockCount; ++b) transformBlock(coefficients + 64 * b, quant, out + 8 * b, stride);
}

}  // namespace morva::imaging
