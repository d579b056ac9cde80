/*
 * Solves bases of one kind in increasing size until one is verified and meets the target, and
 * otherwise settles for the best one solved. search_basis takes its list from bases_to_try and for
 * each basis calls solve, then judge on whatever solve returned. Each basis attempted leaves a Try
 * in the outcome, in order, and chosen is an index into that list, which tried_text writes as one
 * line.
 */
#include "accuracy/basis_search.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "start/coefficient_map.hpp"
#include "toolbox/range_text.hpp"

namespace torvale::accuracy {

namespace {
constexpr int kFirstTensor = 3, kFirstComplete = 2;

std::string figure(double v) {
  // An unsolved try still has the infinite euler_max it was built with, so it comes out in words
  // here.
  if (!std::isfinite(v)) return "not solved";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1e", v);
  return buf;
}
}  // namespace

std::string AccuracyOptions::validate() const {
  if (!toolbox::inside(target, 0.0, 1.0, false))
    return toolbox::outside_text("target", target, 0.0, 1.0, false, "a largest Euler-equation error");
  if (max_coefficients < 4)
    return toolbox::below_text("max_coefficients", max_coefficients, 4,
                               "the smallest basis has 4 coefficients");
  if (patience < 1) return toolbox::below_text("patience", patience, 1, "the search waits a basis at least");
  return {};
}

// A limit of 30 gives tensor 3x3, 4x4 and 5x5 (9, 16 and 25 coefficients). A limit below the first
// size gives an empty list, and search_basis then returns with chosen at -1.
std::vector<model::Basis> bases_to_try(const model::Basis& settings, int max_coefficients) {
  std::vector<model::Basis> out;
  if (settings.complete) {
    for (int d = kFirstComplete;; ++d) {
      const model::Basis b = model::Basis::complete_of(d);
      if (b.count() > max_coefficients) break;
      out.push_back(b);
    }
  } else {
    for (int d = kFirstTensor;; ++d) {
      const model::Basis b = model::Basis::tensor(d, d);
      if (b.count() > max_coefficients) break;
      out.push_back(b);
    }
  }
  return out;
}

SearchOutcome search_basis(const model::Basis& settings, const AccuracyOptions& options, const GlobalFit& fit,
                           const TrySolver& solve, const TryJudge& judge) {
  if (const std::string why = options.validate(); !why.empty())
    throw std::invalid_argument("search_basis: " + why);
  SearchOutcome out;
  std::optional<std::pair<model::Basis, std::vector<double>>> last;  // the last solved try
  int best = -1, since_best = 0;
  for (const model::Basis& b : bases_to_try(settings, options.max_coefficients)) {
    Try t;
    t.basis = b;
    bool stop = false;
    std::optional<std::vector<double>> x;
    if (last) x = solve(b, start::map_coefficients(last->first, last->second, b), stop);
    // Reached for the first basis, while last is empty, and after a failed solve from the mapped
    // coefficients, unless that solve spent the work.
    if (!x && !stop) {
      const std::vector<double> start = fit(b);
      if (!start.empty()) x = solve(b, start, stop);
    }
    if (x) {
      t.solved = true;
      judge(*x, t);
      last.emplace(b, *x);
    } else {
      t.failure = stop ? "the search's work was spent" : "the solver did not converge";
    }
    out.tried.push_back(t);
    const int i = static_cast<int>(out.tried.size()) - 1;
    if (t.solved && t.verified && t.euler_max <= options.target) {
      out.chosen = i;
      out.reached = true;
      return out;
    }
    if (t.solved && t.euler_max > options.target) t.failure = "Euler errors above the target";
    if (t.solved && !t.verified) t.failure = "not within the verification's tolerance";
    // The copy in tried was pushed before the reason was known. A try that fails both tests keeps
    // the tolerance text, which is set last.
    out.tried.back().failure = t.failure;
    // The best: the smallest error among the verified tries, or among all
    // while none is verified.
    const auto ranks_before = [](const Try& one, const Try& other) {
      if (one.verified != other.verified) return one.verified;
      return one.euler_max < other.euler_max;
    };
    const bool better = t.solved && (best < 0 || ranks_before(t, out.tried[static_cast<std::size_t>(best)]));
    // With patience 3, verified errors 1e-3, 4e-4, 5e-4, 6e-4, 4e-4 bring since_best to 0, 0, 1,
    // 2, 3: the fifth is no lower, so the search ends with the second chosen. Failed solves count
    // too, but cannot end it this way before some basis is solved.
    if (better) {
      best = i;
      since_best = 0;
    } else if (++since_best >= options.patience && best >= 0) {
      break;
    }
    if (stop) {
      out.stopped = true;
      break;
    }
  }
  out.chosen = best;
  return out;
}

std::string tried_text(const SearchOutcome& out) {
  std::string s;
  for (std::size_t i = 0; i < out.tried.size(); ++i) {
    const Try& t = out.tried[i];
    s += (i ? ", " : "") + t.basis.text() + " " + figure(t.euler_max) +
         (t.solved && !t.verified ? " (off)" : "");
  }
  return s;
}

}  // namespace torvale::accuracy
