/*
 * Lays the swept axes out as numbered points and as tasks of point indices, and carries the result
 * to JSON and back. Points hold indices into the axis values rather than the values, so a point
 * means something only together with the axes it was built from. make_plan fills the sweep, chain,
 * points and tasks and leaves the other fields at their defaults. read_plan checks the stored
 * indices before it returns, because describe looks them up without a range check.
 */
#include "sweep/plan.hpp"

#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "sweep/safety.hpp"
#include "sweep/sweep_error.hpp"

namespace torvale::sweep {

using nlohmann::json;

std::string Plan::describe(const Point& p) const {
  std::string s;
  for (std::size_t a = 0; a < sweep.axes.size(); ++a) {
    if (a) s += ' ';
    s += sweep.axes[a].key + "=" + sweep.axes[a].values[p.value[a]].text;
  }
  return s;
}

// Values are compared by their text, so "0.1" and "0.10" differ, and the order of axes and values
// counts too, since it fixes each point's index. The points and tasks need no comparison of their
// own when make_plan built both plans, as it derives them from just these parts.
bool Plan::same_points(const Plan& o) const {
  if (sweep.axes.size() != o.sweep.axes.size() || chain != o.chain) return false;
  for (std::size_t a = 0; a < sweep.axes.size(); ++a) {
    const Axis &x = sweep.axes[a], &y = o.sweep.axes[a];
    if (x.key != y.key || x.values.size() != y.values.size()) return false;
    for (std::size_t v = 0; v < x.values.size(); ++v) {
      if (x.values[v].text != y.values[v].text) return false;
    }
  }
  return true;
}

// The base folder, the torvale path and torvale_threads are not compared, so plans that differ
// only there count as the same sweep.
std::vector<std::string> Plan::differences(const Plan& o) const {
  std::vector<std::string> d;
  if (torvale_args != o.torvale_args) d.emplace_back("other torvale options");
  if (seed != o.seed) d.emplace_back("another seed");
  if (start != o.start) d.emplace_back("another --start");
  return d;
}

std::int32_t point_seed(std::int32_t sweep_seed, std::size_t index) {
  // std::seed_seq's mixing is fixed by the C++ standard, so every build gives
  // the same seeds; neighbouring indices get unrelated ones.
  std::seed_seq mix{static_cast<std::uint32_t>(sweep_seed), static_cast<std::uint32_t>(index),
                    static_cast<std::uint32_t>(static_cast<std::uint64_t>(index) >> 32)};
  std::uint32_t v = 0;
  mix.generate(&v, &v + 1);
  // The remainder runs from 0 to 2147483645, so adding 1 gives 1 to 2147483646: never 0, and it
  // fits a signed 32-bit number.
  return static_cast<std::int32_t>(1 + v % 2147483646u);
}

std::int32_t fresh_seed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  // The upper half of the nanosecond count is folded into the lower 32 bits, and the process id
  // takes the place of the index, so two processes that read the same clock value still mix
  // different input. Going through point_seed also keeps the result in the range read_plan
  // accepts.
  return point_seed(static_cast<std::int32_t>(ns ^ (ns >> 32)), static_cast<std::size_t>(::getpid()));
}

Plan make_plan(const SweepSpec& sweep, const std::optional<std::string>& chain) {
  Plan plan;
  plan.sweep = sweep;
  plan.chain = chain;
  const std::size_t n = sweep.points(), axes = sweep.axes.size();
  // Wide enough for the largest index, so folder names sort in index order: 12 points end at 11,
  // which makes point 7 "runs/07". The test for 0 keeps n - 1 from wrapping around.
  const std::size_t width = std::to_string(n ? n - 1 : 0).size();
  for (std::size_t i = 0; i < n; ++i) {
    Point p;
    p.index = i;
    p.value.resize(axes);
    std::size_t rest = i;
    // Reads the index as a number with one digit per axis, last axis first, so the last axis
    // changes fastest. With axes of 2 and 3 values, index 4 gives 4 % 3 = 1, then 1 % 2 = 1, so
    // the point is {1, 1}. The condition decrements after its test, which lets the unsigned
    // counter stop after axis 0.
    for (std::size_t a = axes; a-- > 0;) {
      p.value[a] = rest % sweep.axes[a].values.size();
      rest /= sweep.axes[a].values.size();
    }
    std::string name = std::to_string(i);
    p.folder = "runs/" + std::string(width - name.size(), '0') + name;
    plan.points.push_back(std::move(p));
  }
  if (!chain) {
    for (std::size_t i = 0; i < n; ++i) plan.tasks.push_back({i});
    return plan;
  }
  std::size_t along = axes;
  for (std::size_t a = 0; a < axes; ++a) {
    if (sweep.axes[a].key == *chain) along = a;
  }
  if (along == axes) throw SweepError("--chain " + *chain + ": not a key of the sweep file");
  // Points that differ only in the chained key form one chain; a chain is
  // met first at its first value, so the tasks come out in index order.
  std::map<std::vector<std::size_t>, std::size_t> chain_of;
  for (const Point& p : plan.points) {
    std::vector<std::size_t> others = p.value;
    // Zeroing the chained position gives all points of one chain the same map key.
    others[along] = 0;
    auto [it, fresh] = chain_of.try_emplace(others, plan.tasks.size());
    if (fresh) plan.tasks.emplace_back(sweep.axes[along].values.size());
    // The slot is the chained value's index, and as the points are the full product, every slot
    // gets filled. With axes of 2 and 3 values chained on the first, points 1 {0, 1} and 4 {1, 1}
    // share the key {0, 1} and become the task {1, 4}.
    plan.tasks[it->second][p.value[along]] = p.index;
  }
  return plan;
}

std::string plan_to_json(const Plan& plan) {
  json axes = json::array();
  for (const Axis& a : plan.sweep.axes) {
    json values = json::array();
    // The text is stored, not the number, so the spelling survives the round trip and same_points
    // can compare it.
    for (const Value& v : a.values) values.push_back(v.text);
    axes.push_back({{"key", a.key}, {"values", values}});
  }
  json points = json::array();
  for (const Point& p : plan.points)
    points.push_back({{"index", p.index}, {"value", p.value}, {"folder", p.folder}});
  const json j = {{"format", "torvale-sweep"},
                  {"version", 1},
                  {"base", plan.base.string()},
                  {"axes", axes},
                  {"chain", plan.chain ? json(*plan.chain) : json(nullptr)},
                  {"points", points},
                  {"tasks", plan.tasks},
                  {"torvale", plan.torvale.string()},
                  {"torvale_threads", plan.torvale_threads},
                  {"torvale_args", plan.torvale_args},
                  {"seed", plan.seed},
                  {"start", plan.start}};
  return j.dump(1) + "\n";
}

Plan read_plan(const std::filesystem::path& file) {
  // Read outside the try, so an error raised here keeps its own message; a JSON or number error
  // further down is replaced by the one in the catch.
  const std::string content = read_bounded(file, kMaxPlanBytes, "the sweep plan", false);
  try {
    const json j = json::parse(content);
    if (j.at("format") != "torvale-sweep" || j.at("version") != 1) throw SweepError("");
    Plan plan;
    plan.base = j.at("base").get<std::string>();
    for (const json& a : j.at("axes")) {
      Axis axis{a.at("key").get<std::string>(), {}};
      for (const json& v : a.at("values")) {
        const std::string text = v.get<std::string>();
        // The number is rebuilt from its text; stod throws when the text does not start with one,
        // and the plan is refused.
        axis.values.push_back({text, std::stod(text)});
      }
      plan.sweep.axes.push_back(std::move(axis));
    }
    if (!j.at("chain").is_null()) plan.chain = j.at("chain").get<std::string>();
    for (const json& p : j.at("points")) {
      plan.points.push_back({p.at("index").get<std::size_t>(), p.at("value").get<std::vector<std::size_t>>(),
                             p.at("folder").get<std::string>()});
    }
    plan.tasks = j.at("tasks").get<std::vector<std::vector<std::size_t>>>();
    plan.torvale = j.at("torvale").get<std::string>();
    plan.torvale_threads = j.at("torvale_threads").get<bool>();
    plan.torvale_args = j.at("torvale_args").get<std::vector<std::string>>();
    plan.seed = j.at("seed").get<std::int32_t>();
    // Plans written before the sweep chose the start ran from the perturbation.
    plan.start = j.contains("start") ? j.at("start").get<std::string>() : "perturbation";
    if (plan.start != "global" && plan.start != "perturbation") throw SweepError("");
    if (plan.seed < 1 || plan.seed > 2147483646) throw SweepError("");
    // A plan edited by hand must still name its points and folders sanely.
    for (std::size_t i = 0; i < plan.points.size(); ++i) {
      const Point& p = plan.points[i];
      // Tasks refer to points by position, so each index must equal its place in the list. The
      // folder must be "runs/" (5 characters) and then digits alone: "runs/07" passes, "runs/../x"
      // does not. The size test catches a bare "runs/", in which the digit search finds nothing to
      // object to.
      if (p.index != i || p.value.size() != plan.sweep.axes.size() || !p.folder.starts_with("runs/") ||
          p.folder.find_first_not_of("0123456789", 5) != std::string::npos || p.folder.size() == 5) {
        throw SweepError("");
      }
      for (std::size_t a = 0; a < p.value.size(); ++a) {
        if (p.value[a] >= plan.sweep.axes[a].values.size()) throw SweepError("");
      }
    }
    for (const auto& t : plan.tasks) {
      for (std::size_t i : t) {
        if (i >= plan.points.size()) throw SweepError("");
      }
    }
    return plan;
  } catch (const std::exception&) {
    throw SweepError(file.string() + ": not a sweep plan of this torvale-sweep");
  }
}

}  // namespace torvale::sweep
