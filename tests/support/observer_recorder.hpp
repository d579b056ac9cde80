/*
 * Lets a test watch a run and cut it short. Each on() overload appends its record to the vector of
 * that kind, then has answer() turn the matching predicate into the value returned to the caller.
 * Order is kept within a kind but not between kinds, and nothing here clears the vectors, so a
 * recorder used twice holds both runs.
 */
#pragma once
// Keeps every iteration record the solvers and the search report, in order.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <vector>

#include "solvers/observer.hpp"

namespace torvale::testing {

class ObserverRecorder final : public solvers::IterationObserver {
 public:
  solvers::Next on(const solvers::NewtonIteration& it) override {
    // Stored before the predicate is asked, so the record that asks for a stop is kept too.
    newton.push_back(it);
    return answer(stop_newton, it);
  }
  solvers::Next on(const solvers::QnIteration& it) override {
    qn.push_back(it);
    return answer(stop_qn, it);
  }
  solvers::Next on(const solvers::SearchIteration& it) override {
    search.push_back(it);
    return answer(stop_search, it);
  }
  // Where a test has the solver stopped: at the records these say true of.
  std::function<bool(const solvers::NewtonIteration&)> stop_newton;
  std::function<bool(const solvers::QnIteration&)> stop_qn;
  std::function<bool(const solvers::SearchIteration&)> stop_search;

  template <class Record>
  static solvers::Next answer(const std::function<bool(const Record&)>& stop, const Record& it) {
    // An unset std::function tests false and gives proceed; calling it would throw
    // std::bad_function_call.
    return stop && stop(it) ? solvers::Next::stop : solvers::Next::proceed;
  }

  bool empty() const { return newton.empty() && qn.empty() && search.empty(); }

  // Records of one kind of event.
  template <class Record>
  static std::vector<Record> of(const std::vector<Record>& records, typename Record::Event e) {
    std::vector<Record> out;
    std::copy_if(records.begin(), records.end(), std::back_inserter(out),
                 [e](const Record& r) { return r.event == e; });
    return out;
  }
  template <class Record>
  static std::size_t count(const std::vector<Record>& records, typename Record::Event e) {
    // Copies the matching records just to take their number.
    return of(records, e).size();
  }

  std::vector<solvers::NewtonIteration> newton;
  std::vector<solvers::QnIteration> qn;
  std::vector<solvers::SearchIteration> search;
};

}  // namespace torvale::testing
