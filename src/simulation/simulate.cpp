#include "simulation/simulate.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/economy.hpp"
#include "simulation/dmstat.hpp"
#include "toolbox/markov.hpp"
#include "toolbox/stats.hpp"

namespace torvale::simulation {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Paths whose random numbers are drawn together before they are simulated,
// per thread: a few each keep the threads busy; and the most numbers drawn
// together.
constexpr int kPathsPerThread = 4;
constexpr long long kMostDrawn = 1LL << 24;
// Periods of the extra paths a thread follows side by side with its first:
// their arrays then take at most 2 MB per thread.
constexpr long long kMostSideBySidePeriods = 1LL << 16;

// Path length nobs + ta + lags + 1, or 0 when the evaluation window (and the
// DM instruments before it) would not lie inside the path.
int path_length(const model::ModelState& ms) {
  if (ms.nobs < 1 || ms.ta < 1 || ms.lags < 0) return 0;
  const long long T = static_cast<long long>(ms.nobs) + ms.ta + ms.lags + 1;
  return T >= INT_MAX ? 0 : static_cast<int>(T);  // ksim needs T + 1
}

bool chain_usable(const model::ModelState& ms) {
  if (ms.nz < 2) return false;
  const std::size_t n = static_cast<std::size_t>(ms.nz);
  return ms.zgrid.size() >= n && ms.ptrans.size() >= n * n;
}

bool fits(const PathRecords& r, const model::ModelState& ms) {
  const std::size_t paths = ms.nofs > 0 ? static_cast<std::size_t>(ms.nofs) : 0;
  const std::size_t window = static_cast<std::size_t>(r.kept) * static_cast<std::size_t>(r.length);
  return r.valid.size() == paths && r.dm.size() == paths && r.kept >= 0 && r.kept <= ms.nofs &&
         r.length == ms.nobs && r.consumption.size() == window && r.capital.size() == window;
}

// A completed path's entries in the caller's records (at the path's index
// only, so paths on other threads never touch them).
void keep(PathRecords& r, int path, double dmval, const double* c, const double* k) {
  const auto p = static_cast<std::size_t>(path);
  r.valid[p] = 1;
  r.dm[p] = dmval;
  if (path >= r.kept) return;
  const std::size_t at = p * static_cast<std::size_t>(r.length);
  std::copy(c, c + r.length, r.consumption.begin() + static_cast<std::ptrdiff_t>(at));
  std::copy(k, k + r.length, r.capital.begin() + static_cast<std::ptrdiff_t>(at));
}

// What one path contributes to the summary.
struct PathResult {
  bool z_below = false, z_above = false;
  bool abandoned = false;
  bool k_below = false, k_above = false;
  double sd_c = 0.0, sd_k = 0.0, sd_z = 0.0;
  bool lower = false, upper = false;
  std::string messages;      // what the library printed during the path
  std::exception_ptr error;  // what the path threw, if anything
};

// The arrays of the thread that simulates a path, sized once.
struct Worker {
  // `into`: the caller's arrays, for the worker that simulates the last
  // path, as its arrays number `into_at`; null for arrays of its own only.
  Worker(const model::ModelState& ms, int T, const numlib::ErrorState& shared, int arrays, SimPaths* into,
         int into_at)
      : own(static_cast<std::size_t>(arrays)),
        into_(into),
        into_at_(into != nullptr ? into_at : -1),
        work(ms),
        state(ms.mca ? static_cast<std::size_t>(T) : 0),
        err(shared) {
    for (int i = 0; i < arrays; ++i) array(i).fit(T);
    err.set_stream(&out);
  }
  // The arrays of a path: a thread's paths side by side take 0, 1, ...
  SimPaths& array(int i) { return i == into_at_ ? *into_ : own[static_cast<std::size_t>(i)]; }
  // The messages the library printed since the last call (for one path).
  std::string take_messages() {
    if (out.tellp() <= 0) return {};
    std::string m = out.str();
    out.str(std::string());
    return m;
  }
  std::vector<SimPaths> own;
  SimPaths* into_;
  int into_at_;
  DmWork work;
  std::vector<int> state;
  numlib::ErrorState err;  // the caller's actions; its messages go to `out`
  std::ostringstream out;
};

// The shocks z of a path from its T uniforms u, and whether they leave the
// domain; u holds the path's spare array afterwards.
void shocks_of(const model::ModelState& ms, const PathArithmetic& arithmetic, double* u, SimPaths& paths,
               std::vector<int>& state, PathResult& r) {
  const int T = static_cast<int>(paths.zsim.size());
  double* z = paths.zsim.data();
  if (ms.mca) {
    const int start_state = ms.nz / 2;  // for odd nz the state just below the middle
    toolbox::markov_path(T, ms.nz, ms.ptrans.data(), start_state, u, state.data());
    for (int t = 0; t < T; ++t)
      z[t] = ms.zgrid[static_cast<std::size_t>(state[static_cast<std::size_t>(t)] - 1)];
  } else {
    double* eps = u;             // each normal in place of its uniform
    arithmetic.normals(T, eps);  // eps(T) is drawn and not used
    z[0] = 0.0;
    for (int t = 0; t + 1 < T; ++t) z[t + 1] = ms.rho * z[t] + ms.sigma * eps[t];
    // The whole path counts, the discarded periods included.
    const toolbox::Extremes ze = toolbox::extremes(T, z);
    r.z_below = ze.lo < ms.zmin;
    r.z_above = ze.hi > ms.zmax;
  }
  paths.ksim[0] = ms.kstar;
}

// What follows of a path that `reached` periods: abandoned short of T; a
// completed path is kept in `records` when they are given, and its DM
// statistic formed with w's work arrays.
void finish_path(const model::ModelState& ms, const PathArithmetic& arithmetic, int reached, const double* u,
                 SimPaths& paths, Worker& w, PathResult& r, PathObserver* observer, PathRecords* records,
                 int path) {
  const int T = static_cast<int>(paths.zsim.size());
  if (reached < T) {
    r.abandoned = true;
    return;
  }
  const double* z = paths.zsim.data();
  const double* k = paths.ksim.data();
  const double* c = paths.csim.data();
  const int window = ms.ta + ms.lags - 1;  // index of the window's first period

  const toolbox::Extremes ke = toolbox::extremes(T + 1, k);
  r.k_below = ke.lo < ms.kmin;
  r.k_above = ke.hi > ms.kmax;
  if (observer != nullptr) observer->completed(paths);  // one thread: in path order already

  const double* series[3] = {c + window, k + window, z + window};
  double sd[3];
  toolbox::STDEV3(ms.nobs, series, sd);
  r.sd_c = sd[0];
  r.sd_k = sd[1];
  r.sd_z = sd[2];

  double dmval = 0.0;
  double critval[2] = {kDmTails[0], kDmTails[1]};
  DMSTAT(ms, paths, w.err, w.work, arithmetic, u, dmval, critval);
  if (records != nullptr) keep(*records, path, dmval, c + window, k + window);
  r.lower = dmval < critval[0];
  r.upper = dmval > critval[1];
}

PathArithmetic::Lane lane_of(SimPaths& p, double* spare) {
  return {p.zsim.data(), p.ksim.data(), p.csim.data(), p.musim.data(), spare};
}

}  // namespace

int paths_side_by_side(const model::ModelState& ms, int side_by_side) {
  const long long T = std::max<long long>(ms.ntot, 1);
  return static_cast<int>(
      std::clamp<long long>(1 + kMostSideBySidePeriods / T, 1, std::clamp(side_by_side, 1, kMostSideBySide)));
}

int paths_drawn_together(const model::ModelState& ms, int threads, int side_by_side) {
  const int lanes = paths_side_by_side(ms, side_by_side);
  if ((threads <= 1 && lanes <= 1) || ms.nofs <= 1) return 1;
  const long long T = std::max<long long>(ms.ntot, 1);
  const long long fit = std::max<long long>(1, kMostDrawn / T);
  const long long per_thread = std::max(kPathsPerThread, lanes);
  return static_cast<int>(
      std::min<long long>({static_cast<long long>(ms.nofs), per_thread * std::max(threads, 1), fit}));
}

namespace {

// The streams: where each path's T uniforms come from. Each path takes the
// stretch of the stream it would take on one thread. The minimal standard
// stream skips ahead, so that on several threads each path's thread draws
// its own numbers; the shuffled one cannot, and is drawn in the stream's
// order for a chunk of paths before they are simulated.
template <class Stream>
class PathDraws {
 public:
  static constexpr bool kSkipsAhead = std::is_same_v<Stream, numlib::RandomStream>;

  PathDraws(Stream& rng, int T, int threads) : rng_(rng), T_(T), threads_draw_(kSkipsAhead && threads > 1) {
    if constexpr (kSkipsAhead) rng_.ensure_seeded();
  }
  // Before the chunk's paths: their numbers in the stream's order, T each.
  void chunk_begins(int count, double* uniforms) {
    if (!threads_draw_)
      for (int p = 0; p < count; ++p) rng_.DRNUN(T_, uniforms + static_cast<std::size_t>(p) * T_);
  }
  // On the thread of the chunk's path p, into u.
  void path(int p, double* u) {
    if constexpr (kSkipsAhead)
      if (threads_draw_) rng_.ahead(static_cast<long long>(p) * T_).DRNUN(T_, u);
  }
  // After the chunk: the stream where one thread's draws would leave it.
  void chunk_ends(int count) {
    if constexpr (kSkipsAhead)
      if (threads_draw_) rng_.skip(static_cast<long long>(count) * T_);
  }

 private:
  Stream& rng_;
  int T_;
  bool threads_draw_;
};

// The scheduling: paths in chunks whose numbers are drawn together, each
// chunk's paths in groups followed side by side, the groups spread over the
// team, and the arrays each path is simulated in.
struct Schedule {
  Schedule(const model::ModelState& ms, const toolbox::Team& threads, int side, bool observed)
      : team(threads),
        chunk(paths_drawn_together(ms, threads.size(), side)),
        // Paths side by side as the arithmetic takes them, within a chunk, as
        // many as keep the extra arrays of each thread small.
        lanes(std::min(paths_side_by_side(ms, side), chunk)),
        // An observer on several threads is shown the paths of a chunk in
        // path order once they are all done, so each keeps its arrays until
        // then; otherwise a thread's arrays serve each of its groups in turn.
        keep_chunk(observed && threads.size() > 1) {
    const int most_groups = (groups_of(chunk) + team.size() - 1) / team.size();  // of a thread in a chunk
    arrays_per_thread = keep_chunk ? most_groups * lanes : lanes;
  }
  // A chunk of fewer paths than the threads' lanes (the last) spreads them
  // over the threads in smaller groups instead of leaving threads idle.
  int lanes_of(int count) const {
    return std::min(lanes, std::max(1, (count + team.size() - 1) / team.size()));
  }
  int groups_of(int count) const { return (count + lanes_of(count) - 1) / lanes_of(count); }
  // The arrays of path p (< count) of a chunk: its thread and their number.
  std::pair<int, int> place(int count, int p) const {
    const int l = lanes_of(count), g = p / l, t = team.owner(groups_of(count), g);
    const int at = (keep_chunk ? (g - team.block_begin(groups_of(count), t)) * l : 0) + p % l;
    return {t, at};
  }

  const toolbox::Team& team;
  int chunk;
  int lanes;
  bool keep_chunk;
  int arrays_per_thread = 0;
};

// The tallies: every count and sum of the summary, path by path in path order.
class Tally {
 public:
  // Counts path r; true when it is valid (completed).
  bool add(const PathResult& r) {
    ++s_.paths;
    if (r.z_below) ++s_.z_below;
    if (r.z_above) ++s_.z_above;
    if (r.abandoned) {
      ++s_.abandoned;
      return false;
    }
    if (r.k_below) ++s_.k_below;
    if (r.k_above) ++s_.k_above;
    s_.sd_consumption += r.sd_c;
    s_.sd_capital += r.sd_k;
    s_.sd_shock += r.sd_z;
    ++s_.valid_paths;
    if (r.lower) ++s_.lower_tail;
    if (r.upper) ++s_.upper_tail;
    return true;
  }
  // The deviations averaged over the paths that produced moments, not over those attempted.
  SimulationSummary summary() const {
    SimulationSummary s = s_;
    const auto average = [&s](double sum) {
      return s.valid_paths > 0 ? sum / static_cast<double>(s.valid_paths) : kNaN;
    };
    s.sd_consumption = average(s.sd_consumption);
    s.sd_capital = average(s.sd_capital);
    s.sd_shock = average(s.sd_shock);
    return s;
  }

 private:
  SimulationSummary s_;
};

template <class Stream>
SimulationSummary simulate_paths(const model::ModelState& ms, const double* par, Stream& rng,
                                 numlib::ErrorState& err, SimPaths& paths, const toolbox::Team& team,
                                 PathObserver* observer, PathRecords* records,
                                 const PathArithmetic* arithmetic) {
  const PolicyPath model_arithmetic(ms, par);
  const PathArithmetic& path_arithmetic = arithmetic != nullptr ? *arithmetic : model_arithmetic;
  if (records && !fits(*records, ms))
    throw std::invalid_argument("SIMULATE: the path records are not sized for the settings' paths");

  const int T = path_length(ms);
  const bool runnable = T > 0 && (!ms.mca || chain_usable(ms));
  if (!runnable || ms.nofs < 1) return Tally().summary();

  // Everything a path needs is sized here, once.
  paths.fit(T);
  const Schedule plan(ms, team, path_arithmetic.side_by_side(), observer != nullptr);
  const int chunk = plan.chunk;
  const bool keep_chunk = plan.keep_chunk;
  // The thread that simulates the last path does so in the caller's arrays,
  // so that they hold it afterwards (with one thread and one lane, every path).
  const int last_first = (ms.nofs - 1) / chunk * chunk;  // the last chunk's first path
  const std::pair<int, int> last = plan.place(ms.nofs - last_first, ms.nofs - 1 - last_first);
  // One path at a time runs on the calling thread: one worker. Each thread
  // sizes (and first touches) its own arrays.
  std::vector<std::unique_ptr<Worker>> workers(static_cast<std::size_t>(chunk > 1 ? team.size() : 1));
  team.for_each(static_cast<int>(workers.size()), [&](int t, int) {
    workers[static_cast<std::size_t>(t)] = std::make_unique<Worker>(
        ms, T, err, plan.arrays_per_thread, t == last.first ? &paths : nullptr, last.second);
  });
  // Not zeroed: the threads that draw the numbers touch their pages first.
  const std::unique_ptr<double[]> uniform_room(
      new double[static_cast<std::size_t>(chunk) * static_cast<std::size_t>(T)]);
  double* const uniforms = uniform_room.get();
  std::vector<PathResult> results(static_cast<std::size_t>(chunk));
  std::vector<const SimPaths*> done(keep_chunk ? static_cast<std::size_t>(chunk) : 0);

  PathDraws<Stream> draws(rng, T, team.size());
  Tally tally;
  for (int first = 0; first < ms.nofs; first += chunk) {
    const int count = std::min(chunk, ms.nofs - first);
    // The random numbers of the paths: T uniforms each, as T normals (one
    // uniform per deviate) or as the chain's T draws.
    draws.chunk_begins(count, uniforms);
    // Path p: its numbers drawn (when the threads draw), its shocks, and
    // then, once followed, the rest; a thrown exception stays with its path.
    const auto begin_path = [&](int p, SimPaths& arrays, Worker& w) {
      PathResult& r = results[static_cast<std::size_t>(p)];
      r = PathResult{};
      double* u = uniforms + static_cast<std::size_t>(p) * T;
      try {
        draws.path(p, u);
        shocks_of(ms, path_arithmetic, u, arrays, w.state, r);
        return true;
      } catch (...) {
        r.error = std::current_exception();
        r.messages = w.take_messages();
        return false;
      }
    };
    const auto end_path = [&](int p, int reached, SimPaths& arrays, Worker& w) {
      PathResult& r = results[static_cast<std::size_t>(p)];
      try {
        finish_path(ms, path_arithmetic, reached, uniforms + static_cast<std::size_t>(p) * T, arrays, w, r,
                    keep_chunk ? nullptr : observer, records, first + p);
        if (keep_chunk) done[static_cast<std::size_t>(p)] = &arrays;
      } catch (...) {
        r.error = std::current_exception();
      }
      r.messages = w.take_messages();
    };
    const auto follow_alone = [&](int p, SimPaths& arrays) {
      const PathArithmetic::Lane l = lane_of(arrays, uniforms + static_cast<std::size_t>(p) * T);
      return path_arithmetic.follow(T, l.z, l.k, l.c, l.mu, l.spare);
    };
    const auto one_path = [&](int p, SimPaths& arrays, Worker& w) {
      if (begin_path(p, arrays, w)) end_path(p, follow_alone(p, arrays), arrays, w);
    };
    // Paths g * l, g * l + 1, ... side by side, in the worker's arrays.
    const int l = plan.lanes_of(count);
    team.for_each(plan.groups_of(count), [&](int g, int t) {
      Worker& w = *workers[static_cast<std::size_t>(t)];
      const int p0 = g * l;
      const int n = std::min(l, count - p0);
      const int at = plan.place(count, p0).second;
      if (n == 1) {
        one_path(p0, w.array(at), w);
        return;
      }
      PathArithmetic::Lane group[kMostSideBySide];
      int index[kMostSideBySide];
      int reached[kMostSideBySide];
      int m = 0;  // the paths that did not throw before they were followed
      for (int i = 0; i < n; ++i)
        if (begin_path(p0 + i, w.array(at + i), w)) {
          group[m] = lane_of(w.array(at + i), uniforms + static_cast<std::size_t>(p0 + i) * T);
          index[m++] = i;
        }
      if (m == 0) return;
      path_arithmetic.follow_side_by_side(T, m, group, reached);
      for (int j = 0; j < m; ++j) end_path(p0 + index[j], reached[j], w.array(at + index[j]), w);
    });
    draws.chunk_ends(count);

    // Path by path in path order; messages as one thread would print them.
    for (int p = 0; p < count; ++p) {
      const PathResult& r = results[static_cast<std::size_t>(p)];
      if (!r.messages.empty() && err.stream() != nullptr) *err.stream() << r.messages << std::flush;
      if (r.error) std::rethrow_exception(r.error);
      if (tally.add(r) && keep_chunk) observer->completed(*done[static_cast<std::size_t>(p)]);
    }
  }
  return tally.summary();
}

}  // namespace

SimulationSummary SIMULATE(const model::ModelState& ms, const double* par, numlib::RandomStream& rng,
                           numlib::ErrorState& err, SimPaths& paths, PathObserver* observer,
                           PathRecords* records) {
  return simulate_paths(ms, par, rng, err, paths, toolbox::Team(1), observer, records, nullptr);
}

SimulationSummary SIMULATE(const model::ModelState& ms, const double* par, numlib::ShuffledStream& rng,
                           numlib::ErrorState& err, SimPaths& paths, PathObserver* observer,
                           PathRecords* records) {
  return simulate_paths(ms, par, rng, err, paths, toolbox::Team(1), observer, records, nullptr);
}

SimulationSummary SIMULATE(const model::ModelState& ms, const double* par, numlib::RandomStream& rng,
                           numlib::ErrorState& err, SimPaths& paths, const toolbox::Team& team,
                           PathObserver* observer, PathRecords* records, const PathArithmetic* arithmetic) {
  return simulate_paths(ms, par, rng, err, paths, team, observer, records, arithmetic);
}

SimulationSummary SIMULATE(const model::ModelState& ms, const double* par, numlib::ShuffledStream& rng,
                           numlib::ErrorState& err, SimPaths& paths, const toolbox::Team& team,
                           PathObserver* observer, PathRecords* records, const PathArithmetic* arithmetic) {
  return simulate_paths(ms, par, rng, err, paths, team, observer, records, arithmetic);
}

}  // namespace torvale::simulation
