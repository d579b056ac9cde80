#pragma once
// What a run is doing at a moment, as the progress line of a batch run
// shows it: the phase, its count so far and, where known, of how many.
#include <string>

namespace torvale::display {

struct Activity {
  enum class Phase { starting, search, solve, check, simulation };
  Phase phase = Phase::starting;
  const char* method = "";        // solve: the solver's name
  bool first_population = false;  // search: the first population is drawn (count: its members)
  long long count = 0;            // member, generation, iteration, or valid paths simulated
  long long total = 0;            // of how many; 0 when open
  int stage = 0;                  // the continuation stage from 1; 0 without stages
};

// "torvale: search: generation 12 of 100, 0:07 elapsed", the elapsed time in
// minutes and seconds, from an hour on in hours, minutes and seconds.
std::string activity_text(const Activity& a, double seconds);

}  // namespace torvale::display
