/*
 * Derives a point's state from result.json first, and from exit.txt only when that gives no valid
 * result.
 */
#include "sweep/point_status.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace torvale::sweep {

std::optional<nlohmann::json> read_result(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  nlohmann::json j =
      nlohmann::json::parse(std::string((std::istreambuf_iterator<char>(in)), {}), nullptr, false);
  // The object test comes before value(), which throws on other JSON types.
  if (j.is_discarded() || !j.is_object() || j.value("format", "") != "torvale-result" ||
      !j.contains("version") || j["version"] != 1 || !j.contains("exit") || !j["exit"].is_number_integer()) {
    return std::nullopt;
  }
  return j;
}

PointStatus point_status(const std::filesystem::path& folder) {
  PointStatus s;
  s.result = read_result(folder / "result.json");
  if (s.result) {
    s.exit = (*s.result)["exit"].get<int>();
    s.state = *s.exit == 0 ? PointState::done : PointState::failed;
    return s;
  }
  std::ifstream in(folder / "exit.txt");
  int code = 0;
  // Even code 0 means failed here: torvale ended but left no valid result. Without a readable
  // number the point stays pending.
  if (in >> code) {
    s.exit = code;
    s.state = PointState::failed;
  }
  return s;
}

}  // namespace torvale::sweep
