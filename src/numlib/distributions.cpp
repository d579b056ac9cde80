#include "numlib/distributions.hpp"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

namespace torvale::numlib {

namespace {

// Out-of-range arguments give NaN (and p = 1 an infinite quantile) instead of
// an exception, so a failed evaluation propagates like any other NaN.
using Quiet = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

// The normal distribution function sits in the Markov chain's transition
// probabilities of every residual; evaluated in double rather than promoted
// to long double it is about twenty times faster in the tails, still to a few
// units in the last place.
using QuietDouble = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::promote_double<false>>;

}  // namespace

double DNORDF(double x) {
  if (std::isnan(x)) return x;
  return boost::math::cdf(boost::math::normal_distribution<double, QuietDouble>(0.0, 1.0), x);
}

double DCHIIN(double p, double df) {
  if (std::isnan(p) || std::isnan(df) || !(df > 0.0) || p < 0.0 || p > 1.0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  return boost::math::quantile(boost::math::chi_squared_distribution<double, Quiet>(df), p);
}

double DCONST(std::string_view name) {
  // Names are matched without regard to case.
  if (name.size() == 2 && std::tolower(static_cast<unsigned char>(name[0])) == 'p' &&
      std::tolower(static_cast<unsigned char>(name[1])) == 'i') {
    return std::numbers::pi;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

bool NANTEST(double x) { return std::isnan(x); }

}  // namespace torvale::numlib
