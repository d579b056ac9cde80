// The --start JSON reader against an independent judgement of the same
// bytes: what is no JSON must be called so, a file that holds a whole stored
// solution (no key twice in an object) must read, every coefficient as the very double the JSON text
// holds, and every other file must stop the run with one printable line
// naming the file.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/oracle.hpp"
#include "results/stored_solution.hpp"
#include "toolbox/input_error.hpp"

namespace {

using nlohmann::json;

bool whole_in(const json& j, long long lo, long long hi) {
  if (!j.is_number_integer()) return false;
  if (j.is_number_unsigned()) return j.get<unsigned long long>() <= static_cast<unsigned long long>(hi);
  const long long v = j.get<long long>();
  return v >= lo && v <= hi;
}

// The number of coefficients the file's basis has, or -1 when it has none.
long long basis_count(const json& j) {
  if (!j.is_object() || !j.contains("basis") || !j["basis"].is_object()) return -1;
  const json& b = j["basis"];
  if (!b.contains("kind")) return -1;
  if (b["kind"] == "tensor") {
    if (!b.contains("degree1") || !b.contains("degree2") || !whole_in(b["degree1"], 2, 32767) ||
        !whole_in(b["degree2"], 2, 32767))
      return -1;
    return b["degree1"].get<long long>() * b["degree2"].get<long long>();
  }
  if (b["kind"] == "complete") {
    if (!b.contains("degree") || !whole_in(b["degree"], 1, 254)) return -1;
    const long long d = b["degree"].get<long long>();
    return (d + 1) * (d + 2) / 2;
  }
  return -1;
}

// Whether some object of the text holds a key twice, judged by a SAX pass
// that keeps the keys of each open object in a set.
struct Repeats : nlohmann::json_sax<json> {
  std::vector<std::set<std::string>> open;
  bool found = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    open.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    found = found || !open.back().insert(k).second;
    return true;
  }
  bool end_object() override {
    open.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

bool repeats_a_key(const std::uint8_t* data, std::size_t size) {
  Repeats r;
  json::sax_parse(data, data + size, &r);
  return r.found;
}

// Whether the document is a whole stored solution.
bool whole_solution(const json& j) {
  if (!j.is_object() || !j.contains("format") || j["format"] != "torvale-result") return false;
  if (!j.contains("version") || !j["version"].is_number_integer() || j["version"] != 1) return false;
  const long long n = basis_count(j);
  if (n < 0 || !j.contains("coefficients") || !j["coefficients"].is_array()) return false;
  const json& c = j["coefficients"];
  if (static_cast<long long>(c.size()) != n) return false;
  for (const json& v : c)
    if (!v.is_number()) return false;
  if (!j.contains("settings") || !j["settings"].is_object()) return false;
  const json& s = j["settings"];
  if (!s.contains("size") || !s["size"].is_number() || !s.contains("sigma") || !s["sigma"].is_number())
    return false;
  if (!j.contains("domain") || !j["domain"].is_object() || !j["domain"].contains("kdomain")) return false;
  const json& kd = j["domain"]["kdomain"];
  if (!kd.is_array() || kd.size() != 2 || !kd[0].is_number() || !kd[1].is_number()) return false;
  const double size = s["size"].get<double>(), lo = kd[0].get<double>(), hi = kd[1].get<double>();
  return size > 0.0 && lo > 0.0 && lo < hi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvale;
  const std::string file = fuzz::write_input("start.json", data, size);
  const json doc = json::parse(data, data + size, nullptr, false);
  // A key given twice makes no stored solution: which value counts is a guess.
  const bool whole = !doc.is_discarded() && whole_solution(doc) && !repeats_a_key(data, size);
  results::StoredSolution got;
  try {
    got = results::read_stored_solution(file);
  } catch (const InputError& err) {
    const std::string msg = err.what();
    fuzz::check_printable(msg);
    if (msg.rfind(file + ": ", 0) != 0) fuzz::finding("the error line does not name the file: " + msg);
    if (doc.is_discarded() != (msg.rfind(file + ": not JSON", 0) == 0))
      fuzz::finding("no JSON and the error line disagree: " + msg);
    if (whole) fuzz::finding("an error for a whole stored solution: " + msg);
    return 0;
  }
  if (!whole) fuzz::finding("no error for a file that is no stored solution");
  const json& c = doc["coefficients"];
  if (got.coefficients.size() != c.size()) fuzz::finding("the count of coefficients differs");
  for (std::size_t i = 0; i < c.size(); ++i)
    if (!fuzz::same_bits(got.coefficients[i], c[i].get<double>()))
      fuzz::finding("coefficient " + std::to_string(i + 1) + " differs");
  return 0;
}
