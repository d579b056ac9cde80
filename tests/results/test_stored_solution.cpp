/*
 * Feeds damaged files to read_stored_solution and compares the whole error message with the
 * expected one. Some files are written as raw text; the others start as a valid 2x2 result from
 * to_json, are changed in one place by a small function and then saved. The files are all made
 * before the first is read, so each needs a name of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "results/result_json.hpp"
#include "results/stored_solution.hpp"
#include "support/calibration.hpp"
#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::results {
namespace {

using nlohmann::json;

// Gives the message of the InputError, or an empty string when the file is read without one. An
// empty string never equals an expected message, so a bad file that is accepted fails its case.
std::string error_of(const std::string& path) {
  try {
    read_stored_solution(path);
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

// A stored 2x2 solution, changed by `edit`.
int stored_files = 0;

// `edit` receives the JSON by reference and changes it before it is saved. Unedited, its four
// coefficients match the 2 * 2 of the basis, so the edit is the only thing wrong.
template <class Edit>
std::string stored(const testing::TempDir& dir, Edit edit) {
  const model::ModelState ms = testing::tensor_model(2, 2);
  ResultDocument doc;
  doc.model = &ms;
  doc.coefficients = {-1.5, 0.25, -0.5, 0.0};
  json j = to_json(doc);
  edit(j);
  // The counter keeps the names apart; with one shared name, later cases would overwrite the files
  // of earlier ones.
  return dir.write("start" + std::to_string(++stored_files) + ".json", j.dump());
}

// One line naming the file and what is wrong with it.
TEST(StoredSolution, BadFilesAreNamedWithWhatIsWrong) {
  testing::TempDir dir;
  struct Case {
    std::string path;
    std::string want;  // after "<path>: "
  };
  // Takes `auto` because each lambda in the table has its own type.
  const auto edited = [&](auto edit) { return stored(dir, edit); };
  std::filesystem::create_directory(dir.path() / "folder");
  // Bytes count from 1: the cut file has 35 bytes, so its error is at 36, just past the end. In
  // deep.json the second "b" comes after the nested object "c" has closed, so keys must be tracked
  // per object, and the repeat is reported ahead of the wrong "format". The degree
  // 18446744073709551615 is 2^64 - 1, which would turn into -1 in a signed 64-bit integer; the
  // message must show it in full.
  const Case cases[] = {
      {dir.file("missing.json"), "cannot open the stored solution (No such file or directory)"},
      {dir.file("folder"), "is a directory, not a stored solution"},
      {dir.write("log.json", "Normal Termination from FixvMN\n"), "not JSON (a syntax error at byte 1)"},
      {dir.write("cut.json", "{\"format\": \"torvale-result\", \"coeff"),
       "not JSON (a syntax error at byte 36)"},
      {dir.write("huge.json", "{\"format\": \"torvale-result\", \"version\": 1, \"coefficients\": [21e308]}"),
       "not JSON (a number beyond the range of a double)"},
      {dir.write("other.json", "{\"format\": \"torvale-sweep\"}"),
       "not a Torvale result (no \"format\": \"torvale-result\")"},
      {dir.write("list.json", "[1, 2, 3]"), "not a Torvale result (no \"format\": \"torvale-result\")"},
      // Which of two values would count is a guess.
      {dir.write("twice.json", "{\"format\": \"torvale-result\", \"version\": 1, \"version\": 1}"),
       "the key \"version\" appears twice in one object"},
      {dir.write("deep.json", "{\"a\": {\"b\": 1, \"c\": {\"d\\u0000\": 1}, \"b\": 2}, \"format\": 1}"),
       "the key \"b\" appears twice in one object"},
      {edited([](json& j) { j["version"] = 2; }), "result version 2 is not the one this torvale reads (1)"},
      {edited([](json& j) { j.erase("basis"); }), "no \"basis\""},
      {edited([](json& j) { j["basis"]["kind"] = "sparse"; }),
       "\"basis.kind\" is \"sparse\", not \"tensor\" or \"complete\""},
      {edited([](json& j) { j["basis"]["degree2"] = 1; }), "\"basis.degree2\" is 1, not from 2 to 32767"},
      {edited([](json& j) { j["basis"]["degree1"] = 100000; }),
       "\"basis.degree1\" is 100000, not from 2 to 32767"},
      {edited([](json& j) { j["basis"]["degree1"] = 18446744073709551615ULL; }),
       "\"basis.degree1\" is 18446744073709551615, not from 2 to 32767"},
      {edited([](json& j) { j["basis"]["degree1"] = 2.5; }), "\"basis.degree1\" is not a whole number"},
      {edited([](json& j) { j["coefficients"].erase(3); }),
       "3 coefficients, but its basis (2x2 tensor) has 4"},
      {edited([](json& j) {
         // Complete degree 2 has the terms 1, x, y, x^2, xy and y^2, so six coefficients against
         // the four stored.
         j["basis"] = {{"kind", "complete"}, {"degree", 2}};
       }),
       "4 coefficients, but its basis (complete degree 2) has 6"},
      {edited([](json& j) { j["coefficients"][1] = nullptr; }), "coefficient 2 is not a number"},
      {edited([](json& j) { j["coefficients"] = "-1.5 0.25"; }), "\"coefficients\" is not a list"},
      {edited([](json& j) { j["domain"].erase("kdomain"); }), "no \"domain.kdomain\""},
      {edited([](json& j) { j["settings"]["size"] = nullptr; }), "\"settings.size\" is not a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.path), c.path + ": " + c.want);
}

}  // namespace
}  // namespace torvale::results
