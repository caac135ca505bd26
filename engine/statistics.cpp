/*
 * Computes randomness measures of a byte sequence in one pass: a byte histogram, the one-bit
 * count, Monte Carlo points from 6-byte groups and the serial-correlation sums. Entropy and mean
 * are then derived from the histogram. The print functions write the resulting map as 12-character
 * columns in the map's key order.
 */
#include "engine/statistics.h"

#include <bit>
#include <cmath>
#include <iomanip>
#include <ostream>

namespace morva {
namespace {

// A point lies inside the quarter circle when x²+y² does not exceed the square of the largest
// 24-bit coordinate.
constexpr double kCircleLimit = 281474943156225.0;  // (256^3 - 1)^2

void printValues(std::ostream& out, const Statistics& statistics) {
  // Values are followed by commas, while header cells are followed by spaces.
  for (const auto& [name, value] : statistics) out << std::setw(12) << value << ',';
  out << '\n';
}

}  // namespace

Statistics computeStatistics(std::span<const std::uint8_t> bytes) {
  std::int64_t bins[256] = {};
  std::int64_t heads = 0;
  std::uint8_t monteCarlo[6];
  int position = 0;
  std::int64_t points = 0;
  std::int64_t inside = 0;
  double firstValue = 0;
  double lastValue = 0;
  double t1 = 0, t2 = 0, t3 = 0;

  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t v = bytes[i];
    ++bins[v];
    heads += std::popcount(v);

    // Bytes left over after the last full group of six form no point, so 13 bytes give 2 points.
    monteCarlo[position++] = v;
    if (position == 6) {
      position = 0;
      ++points;
      // The first three bytes form x in big-endian order, so bytes 1, 0, 0 give 65536.
      const double x = (monteCarlo[0] * 256.0 + monteCarlo[1]) * 256.0 + monteCarlo[2];
      const double y = (monteCarlo[3] * 256.0 + monteCarlo[4]) * 256.0 + monteCarlo[5];
      if (x * x + y * y <= kCircleLimit) ++inside;
    }

    // The first byte has no predecessor, and its product with the last byte is added after the
    // loop to close the ring.
    if (i == 0) {
      firstValue = v;
    } else {
      t1 += lastValue * v;
    }
    t2 += v;
    t3 += static_cast<double>(v) * v;
    lastValue = v;
  }

  const auto n = static_cast<double>(bytes.size());
  t1 += lastValue * firstValue;  // the sequence is a ring
  t2 *= t2;
  // The denominator is zero when every byte is equal (n·Σv² = (Σv)²) or when there are no bytes,
  // and -100000 then marks the correlation as undefined.
  const double denominator = n * t3 - t2;
  const double serialCorrelation = denominator == 0 ? -100000.0 : (n * t1 - t2) / denominator;

  double entropy = 0;
  double dataSum = 0;
  for (int value = 0; value < 256; ++value) {
    const double p = static_cast<double>(bins[value]) / n;
    // Equal counts for all 256 values give 8 bits, and a single repeated value gives 0.
    if (p > 0) entropy += p * std::log2(1 / p);
    dataSum += value * static_cast<double>(bins[value]);
  }

  // The std::map orders these keys alphabetically, and that order is the column order when
  // printed.
  return {{"Count", n},
          {"Entropy", entropy},
          {"Heads", static_cast<double>(heads)},
          {"Mean", dataSum / n},
          {"MonteCarloPi", 4.0 * static_cast<double>(inside) / static_cast<double>(points)},
          {"Serial-Corr", serialCorrelation}};
}

void printStatisticsTable(std::ostream& out, const Statistics& statistics, TableParts parts,
                          std::optional<std::string_view> label) {
  if (parts != TableParts::ValuesOnly) {
    if (label) out << std::setw(10) << *label << ' ';
    for (const auto& entry : statistics) out << std::setw(12) << entry.first << ' ';
    out << '\n';
    // Ten dashes match the 10-character label column.
    if (label) out << "---------- ";
    for (std::size_t i = 0; i < statistics.size(); ++i) out << "------------ ";
    out << '\n';
  }
  if (parts != TableParts::HeaderOnly) printValues(out, statistics);
  out.flush();
}

void printStatisticsRow(std::ostream& out, std::string_view label, const Statistics& statistics) {
  out << std::setw(10) << label << ' ';
  printValues(out, statistics);
  out.flush();
}

}  // namespace morva
