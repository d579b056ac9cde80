#pragma once
// Interpolation in z by the cubic through the four nodes nearest to x on a
// uniform grid of nodes: the weights of those nodes. The interpolant is
// exact for cubics, continuous, and each value depends on four nodes only,
// so that expectations over it are banded sums over the nodes.
namespace torvale::global {

struct LocalCubic {
  int first;    // index of the first of the four nodes
  double w[4];  // their weights; they sum to one
};

// Nodes z0 + i h, i = 0 .. n-1 (n >= 4). Beyond the nodes the end cubic is
// continued.
inline LocalCubic local_cubic(double x, double z0, double h, int n) {
  const double u = (x - z0) / h;  // position in steps from the first node
  int cell = u < 0.0 ? 0 : static_cast<int>(u);
  int first = cell - 1;
  if (first < 0) first = 0;
  if (first > n - 4) first = n - 4;
  const double t = u - first;  // in [0, 3] inside the stencil
  const double t1 = t - 1.0, t2 = t - 2.0, t3 = t - 3.0;
  LocalCubic lc{first, {-t1 * t2 * t3 / 6.0, t * t2 * t3 / 2.0, -t * t1 * t3 / 2.0, t * t1 * t2 / 6.0}};
  return lc;
}

}  // namespace torvale::global
