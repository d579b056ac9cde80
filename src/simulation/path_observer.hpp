#pragma once
// Who wants to see each completed path of a simulation: SIMULATE hands it
// the path arrays once the path's recursion is done and its bound counts
// are taken, before the DM statistic. An observer reads; it changes neither
// the paths nor the random stream, so a simulation with one gives the same
// results as one without.
#include "simulation/sim_paths.hpp"

namespace torvale::simulation {

class PathObserver {
 public:
  virtual ~PathObserver() = default;
  // `paths` holds the completed path: z of T periods, k of T + 1.
  virtual void completed(const SimPaths& paths) = 0;
};

}  // namespace torvale::simulation
