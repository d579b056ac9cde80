#pragma once
// Anderson acceleration of a fixed-point iteration x <- G(x) (Walker and
// Ni's form): the next iterate combines the last `depth` values of G with
// the weights that make the linearised residual G(x) - x smallest in the
// least-squares sense. The history restarts when a residual is much larger
// than the best seen, or the least-squares problem is degenerate. Every sum
// runs in index order on the calling thread.
#include <vector>

#include "numlib/least_squares.hpp"

namespace torvale::global {

class Anderson {
 public:
  Anderson(int n, int depth);
  // x: the iterate G was evaluated at, gx = G(x); writes the next iterate.
  void next(const double* x, const double* gx, double* out);

 private:
  int n_, depth_;
  int stored_ = 0, newest_ = -1;
  bool have_last_ = false;
  double best_ = 0.0;  // smallest squared residual so far
  std::vector<double> last_g_, last_f_;
  std::vector<double> dg_, df_;  // depth columns of differences of G and of the residual
  std::vector<double> f_, cols_, gamma_;
  numlib::LeastSquaresWork work_;
};

}  // namespace torvale::global
