#pragma once
// Where a point stands, read from its folder: done (result.json present,
// valid, exit 0), failed (a result with another exit status, or a torvale
// run that ended without one: exit.txt), or pending (never run, or cut off
// before torvale ended, as when the sweep was killed).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

namespace torvale::sweep {

enum class PointState { done, failed, pending };

struct PointStatus {
  PointState state = PointState::pending;
  std::optional<nlohmann::json> result;  // result.json when valid
  std::optional<int> exit;               // the run's exit status: the result's, else exit.txt's
};

// result.json of torvale's result format, or none for a missing, partly
// written or foreign file.
std::optional<nlohmann::json> read_result(const std::filesystem::path& file);

PointStatus point_status(const std::filesystem::path& folder);

}  // namespace torvale::sweep
