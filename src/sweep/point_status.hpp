#pragma once
// Where a point stands, read from its folder. Its torvale run ended when
// exit.txt holds its exit status (the task writes it after the run); the
// point is done only when that status is 0 and result.json agrees: torvale's
// result format, the same exit status, and every part a solved run writes.
// Any other ended run has failed; a run that never ended (never started, or
// cut off when the sweep was killed) is pending, whatever result.json says.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace torvale::sweep {

enum class PointState { done, failed, pending };

struct PointStatus {
  PointState state = PointState::pending;
  // result.json when it is of torvale's format and states the status of
  // exit.txt: its figures are the run's.
  std::optional<nlohmann::json> result;
  std::optional<int> exit;  // exit.txt's status
  std::string problem;  // why a run that ended with 0 is not done, e.g. "result.json lacks \"simulation\""
};

// result.json of torvale's result format (format, version, an integer exit),
// or none for a missing, partly written, oversized or foreign file.
std::optional<nlohmann::json> read_result(const std::filesystem::path& file);

// The first part a solved run's result must have and this one lacks, as
// "solver.code"; empty when it has them all.
std::string missing_part(const nlohmann::json& result);

PointStatus point_status(const std::filesystem::path& folder);

}  // namespace torvale::sweep
