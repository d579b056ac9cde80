#pragma once
// The sweep's results gathered from its run folders: OUT/sweep.csv, a row per
// point, and OUT/sweep.html, the moments and Euler errors against each swept
// key.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sweep/plan.hpp"
#include "sweep/point_status.hpp"

namespace torvale::sweep {

// One point's figures; none where the run has no such number.
struct Row {
  const Point* point = nullptr;
  PointState state = PointState::pending;
  std::optional<double> exit, code, iterations, seconds, valid, dm_lower, dm_upper, outside, sd_c, sd_k, sd_z,
      euler_max_log10, euler_mean_log10;

  // The fields in the order of kCsvColumns.
  std::array<const std::optional<double>*, 13> fields() const {
    return {&exit,    &code, &iterations, &seconds, &valid,           &dm_lower,        &dm_upper,
            &outside, &sd_c, &sd_k,       &sd_z,    &euler_max_log10, &euler_mean_log10};
  }
};

// The CSV columns after the swept keys, in order; each names a Row field.
extern const char* const kCsvColumns[13];

Row read_row(const std::filesystem::path& out, const Point& point);
std::vector<Row> read_rows(const Plan& plan, const std::filesystem::path& out);

// The CSV text: a header of the swept keys under their own names, the
// columns above and "folder" (relative to OUT); a row per point in index
// order, an empty field for a missing number.
std::string sweep_csv(const Plan& plan, const std::vector<Row>& rows);

// Writes OUT/sweep.csv and OUT/sweep.html. Throws SweepError, or
// plot::PlotError when gnuplot cannot draw the figures.
void collect(const Plan& plan, const std::filesystem::path& out);

}  // namespace torvale::sweep
