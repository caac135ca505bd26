// Randomness statistics of a key pool: entropy per byte, arithmetic mean,
// Monte Carlo estimate of pi, serial correlation, byte count and one bits.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morva {

// Exactly the entries "Count", "Entropy", "Heads", "Mean", "MonteCarloPi", "Serial-Corr".
using Statistics = std::map<std::string, double>;

Statistics computeStatistics(std::span<const std::uint8_t> bytes);

enum class TableParts { ValuesOnly = 0, Full = 1, HeaderOnly = 2 };

// Header and dash line (Full, HeaderOnly) and the value row (Full, ValuesOnly);
// a label widens the header with a 10-character column.
void printStatisticsTable(std::ostream& out, const Statistics& statistics, TableParts parts,
                          std::optional<std::string_view> label = std::nullopt);

// A labelled row of a survey: the label in 10 characters, then the values.
void printStatisticsRow(std::ostream& out, std::string_view label, const Statistics& statistics);

}  // namespace morva
