/*
 * Judges a point by its exit.txt first and its result.json second. Without a readable exit status
 * the point stays pending and result.json is not opened; with one it counts as failed until the
 * remaining checks have passed. read_result settles whether the file is a torvale result at all,
 * and missing_part, asked only after exit 0, whether it is complete.
 */
#include "sweep/point_status.hpp"

#include <charconv>
#include <initializer_list>
#include <string>

#include "sweep/safety.hpp"

namespace torvale::sweep {

using nlohmann::json;

std::optional<json> read_result(const std::filesystem::path& file) {
  const std::optional<std::string> text = read_run_file(file, kMaxResultBytes);
  if (!text) return std::nullopt;
  // With exceptions turned off, a syntax error comes back as a discarded value. The object test
  // has to precede the lookups, because value() throws on other JSON types.
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.value("format", "") != "torvale-result" ||
      !j.contains("version") || j["version"] != 1 || !j.contains("exit") || !j["exit"].is_number_integer()) {
    return std::nullopt;
  }
  return j;
}

std::string missing_part(const json& j) {
  struct Part {
    const char* path;
    json::value_t type;
  };
  // What collect reads and what a chained point's --start needs.
  static const std::initializer_list<Part> parts = {
      {"seconds", json::value_t::number_float},
      {"settings", json::value_t::object},
      {"basis", json::value_t::object},
      {"domain", json::value_t::object},
      {"coefficients", json::value_t::array},
      {"solver", json::value_t::object},
      {"solver.code", json::value_t::number_integer},
      {"solver.iterations", json::value_t::number_integer},
      {"checks", json::value_t::object},
      {"euler_errors", json::value_t::object},
      {"simulation", json::value_t::object},
      {"simulation.valid", json::value_t::number_integer},
      {"simulation.dm", json::value_t::object},
      {"simulation.sd", json::value_t::object},
  };
  for (const Part& part : parts) {
    const json* node = &j;
    const std::string path = part.path;
    // Follows the dotted path one key at a time: "solver.code" looks up "solver" (0 to 6), then
    // "code" (7 to 11), and ends as p becomes 12, past the size of 11.
    for (std::size_t p = 0; p <= path.size();) {
      std::size_t dot = path.find('.', p);
      if (dot == std::string::npos) dot = path.size();
      const std::string key = path.substr(p, dot - p);
      node = node->is_object() && node->contains(key) ? &(*node)[key] : nullptr;
      if (node == nullptr) return path;
      p = dot + 1;
    }
    // number_float stands for any number, as JSON may write whole seconds without a fraction; an
    // array must also hold something.
    const bool fits = part.type == json::value_t::number_float     ? node->is_number()
                      : part.type == json::value_t::number_integer ? node->is_number_integer()
                      : part.type == json::value_t::object         ? node->is_object()
                                                                   : node->is_array() && !node->empty();
    if (!fits) return path;
  }
  // The loop has shown that "checks" is an object, so it can be subscripted here; on a const json
  // the key must exist, hence contains before "passed".
  if (!j["checks"].contains("passed") || j["checks"]["passed"] != true) return "checks.passed";
  return "";
}

namespace {

// exit.txt: one whole number and a line end.
std::optional<int> read_exit(const std::filesystem::path& file) {
  const std::optional<std::string> text = read_run_file(file, 64);
  if (!text) return std::nullopt;
  std::string_view t = *text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
  int code = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), code);
  // The number must reach the end of the trimmed text: "0\n" gives 0, while "1 2" and " 0" give
  // none, since from_chars skips no leading blanks.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return code;
}

}  // namespace

PointStatus point_status(const std::filesystem::path& folder) {
  PointStatus s;
  s.exit = read_exit(folder / "exit.txt");
  if (!s.exit) return s;  // never ended
  s.state = PointState::failed;
  std::optional<json> result = read_result(folder / "result.json");
  if (!result) {
    if (*s.exit == 0) s.problem = "no valid result.json";
    return s;
  }
  // The conversion relies on read_result having required an integer "exit".
  const int stated = (*result)["exit"].get<int>();
  if (stated != *s.exit) {
    s.problem = "result.json says exit " + std::to_string(stated);
    return s;
  }
  if (*s.exit == 0) {
    const std::string lacks = missing_part(*result);
    if (!lacks.empty()) {
      s.problem = "result.json lacks " + lacks;
      return s;
    }
    s.state = PointState::done;
  }
  // Also reached when both files state the same non-zero status: the point stays failed but keeps
  // its result, whose parts missing_part has not checked.
  s.result = std::move(result);
  return s;
}

}  // namespace torvale::sweep
