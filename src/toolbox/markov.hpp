#pragma once
// Tauchen's finite-state approximation of z' = rho z + eps and its paths.
#include "numlib/random.hpp"

namespace torvale::toolbox {

// x(1) = a, x(i) = x(i-1) + d: accumulated, not a + (i-1) d.
void SEQAD(double a, double d, int n, double* x);

// Which half-width Tauchen's intervals take around grid point j: the spacing
// of that point to the one below (the matrix of MARKOVAR), or the spacing of
// the first two points for every interval (ARMC1, the rows from any z).
enum class TauchenSpacing { each_interval, first_interval };

// One row of Tauchen's matrix: the probabilities of moving from the
// conditional mean mu onto the n >= 2 points of grid z, written to p[0],
// p[stride], ... The first point's upper edge takes the first interval's
// half-width under either spacing; the last entry is the complement of the
// others, their sum accumulated from zero in grid order.
void tauchen_row(const double* z, int n, double mu, double sigma, TauchenSpacing spacing, double* p,
                 long stride);

// Tauchen's grid of n states over +-m unconditional standard deviations and its
// n x n column-major transition matrix P(i,j) = P[(j-1)*n + i-1]; each row ends
// in the complement of its other columns.
void MARKOVAR(double m, int n, double rho, double sigma, double* z, double* P);

// Reference form: the simulation draws its uniforms itself and makes the
// path with markov_path; the tests hold the two against this.
// A path of length T of the chain with matrix P, s(1) = i0 (1-based states).
// Draws T uniforms in one call, uses T-1 of them.
void MARKOVTP(numlib::RandomStream& rng, int T, int n, const double* P, int i0, int* s);
// The same with the caller's room u for the T uniforms, for callers that draw many paths.
void MARKOVTP(numlib::RandomStream& rng, int T, int n, const double* P, int i0, int* s, double* u);
// The path MARKOVTP makes from the T uniforms u it drew.
void markov_path(int T, int n, const double* P, int i0, const double* u, int* s);

}  // namespace torvale::toolbox
