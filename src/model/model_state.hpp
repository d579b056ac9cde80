#pragma once
// The shared model state: the settings of Parameters.txt and the quantities
// derived from them. Built and validated once at start-up by the driver and
// read-only for every model, solver and simulation routine afterwards.
#include <cstdint>
#include <string>
#include <vector>

namespace torvale::model {

// The k domain without --kdomain: [0.2, 2] times the steady state.
inline constexpr double kDefaultKDomainLo = 0.2;
inline constexpr double kDefaultKDomainHi = 2.0;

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
};

}  // namespace torvale::model
