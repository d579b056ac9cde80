#pragma once
// The shared model state: the settings of Parameters.txt and the quantities
// derived from them. Built and validated once at start-up by the driver and
// read-only for every model, solver and simulation routine afterwards. The
// settings themselves (names, ranges, meaning) are listed in settings_table.hpp.
#include <cstdint>
#include <string>
#include <vector>

namespace torvale::model {

// The k domain without --kdomain: [0.2, 2] times the steady state.
inline constexpr double kDefaultKDomainLo = 0.2;
inline constexpr double kDefaultKDomainHi = 2.0;

// The largest sizes the settings make together. Beyond them a run's work or
// its output cannot sensibly finish; the README lists them with the times
// they stand for. (The largest value of a single setting is in its range.)
struct SizeLimits {
  std::int64_t coefficients = 900;       // ncoef: a 30 x 30 tensor basis, the complete basis of degree 40
  std::int64_t lsq_nodes = 100000;       // knodes * znodes: lines of Test.txt per least-squares evaluation
  std::int64_t periods = 1000000000;     // nofs * ntot, and so the length of one path
  std::int64_t dm_steps = 100000000000;  // nofs * nobs * (2 lags + 1)^2, the accuracy test's multiply-adds
  std::int32_t obs_per_instrument = 10;  // nobs >= this * (2 lags + 1)
};

struct ModelState {
  // Settings, in the order Parameters.txt is read.
  bool lsq = false;          // least squares (quasi-Newton on F1) instead of collocation
  bool mca = false;          // expectation by the Markov chain instead of quadrature
  bool complete = false;     // complete basis of total degree `degree` instead of the tensor basis
  bool initialize = false;   // starting values from the genetic search instead of ParIni.txt
  std::int32_t knodes = 0;   // k nodes of the least-squares integration
  std::int32_t znodes = 0;   // z nodes of the least-squares integration
  std::int32_t degree = 0;   // complete basis: highest total degree
  std::int32_t degree1 = 0;  // tensor basis: polynomials in z (complete: = degree)
  std::int32_t degree2 = 0;  // tensor basis: polynomials in ln k (complete: = degree)
  std::int32_t nobs = 0;     // evaluation window of each simulated path
  std::int32_t nofs = 0;     // number of simulated paths
  std::int32_t ta = 0;       // periods discarded at the start of a path
  std::int32_t lags = 0;     // lags of the accuracy-test instruments
  double size = 0.0;         // half-width of the z domain in unconditional sd's of z
  std::int32_t nz = 0;       // Markov-chain states
  double alpha = 0.0;        // capital exponent of production
  double beta = 0.0;         // discount factor
  double eta = 0.0;          // curvature of utility
  double delta = 0.0;        // depreciation rate
  double rho = 0.0;          // autocorrelation of log productivity
  double sigma = 0.0;        // sd of the innovation of z
  // Bounds of the k domain as multiples of the steady state (--kdomain).
  double kdomain_lo = kDefaultKDomainLo;
  double kdomain_hi = kDefaultKDomainHi;

  // Derived quantities.
  std::int32_t ncoef = 0;  // complete: (degree+1)(degree+2)/2; tensor: degree1*degree2
  std::int32_t ntot = 0;   // nobs + ta + lags + 1, the length of a simulated path
  double zmin = 0.0, zmax = 0.0;
  double kstar = 0.0, kmin = 0.0, kmax = 0.0;
  // 2x2 column-major boxes: {z lower, ln k lower, z upper, ln k upper};
  // intbox holds k in levels.
  double chebbox[4] = {0.0, 0.0, 0.0, 0.0};
  double intbox[4] = {0.0, 0.0, 0.0, 0.0};

  // Tauchen's chain, only when mca: zgrid (nz) and ptrans (nz x nz column-major).
  std::vector<double> zgrid;
  std::vector<double> ptrans;

  // Trace file of the least-squares integral.
  std::string trace_file = "Test.txt";

  // Computes ncoef, ntot (from the settings) and the domain and boxes.
  void derive_sizes();
  // ncoef and ntot of the settings in 64 bits, where they cannot overflow.
  std::int64_t ncoef_wide() const;
  std::int64_t ntot_wide() const;
  void derive_domain();
  // Tauchen's chain (zgrid, ptrans) of the settings when mca; nothing otherwise.
  void derive_chain();

  // Empty when the settings can be run; otherwise the one line that names
  // the setting (or the settings) that cannot work, have no economic meaning
  // or make a run that cannot sensibly finish, with the value and the range
  // ("setting beta: 1 is outside (0, 1), the range of a discount factor").
  // Needs the derived sizes and domain. A setting named in `empty` (its
  // value was empty in the file: "nz=,") is shown as empty instead of by the
  // value it kept.
  std::string validate(const std::vector<std::string>& empty = {}, const SizeLimits& limits = {}) const;
};

}  // namespace torvale::model
