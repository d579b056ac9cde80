#include "driver/startup.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "toolbox/free_form.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/report.hpp"

namespace torvale::driver {

using toolbox::GETD;
using toolbox::GETI;
using toolbox::GETL;

model::ModelState read_parameters(const std::string& file, toolbox::MessageBox& box) {
  model::ModelState ms;
  // The switches and the nodes of the least-squares integral.
  GETL("lsq", file, ms.lsq, box);
  GETL("mca", file, ms.mca, box);
  GETL("complete", file, ms.complete, box);
  GETL("initialize", file, ms.initialize, box);
  GETI("knodes", file, ms.knodes, box);
  GETI("znodes", file, ms.znodes, box);
  // Only the degree setting of the chosen basis is read.
  if (ms.complete) {
    GETI("degree", file, ms.degree, box);
  } else {
    GETI("degree1", file, ms.degree1, box);
    GETI("degree2", file, ms.degree2, box);
  }
  // The simulation, the shock and the economy.
  GETI("nobs", file, ms.nobs, box);
  GETI("nofs", file, ms.nofs, box);
  GETI("ta", file, ms.ta, box);
  GETI("lags", file, ms.lags, box);
  GETD("size", file, ms.size, box);
  GETI("nz", file, ms.nz, box);
  GETD("alpha", file, ms.alpha, box);
  GETD("beta", file, ms.beta, box);
  GETD("eta", file, ms.eta, box);
  GETD("delta", file, ms.delta, box);
  GETD("rho", file, ms.rho, box);
  GETD("sigma", file, ms.sigma, box);
  ms.derive_sizes();
  return ms;
}

namespace {

[[noreturn]] void reject(const std::string& file, const std::string& what) {
  throw InputError(file + ": " + what);
}

std::string num(double v) {
  std::ostringstream os;
  os.precision(17);
  os << v;
  return os.str();
}

void at_least(const std::string& file, const char* name, long long value, long long low, const char* why) {
  if (value < low)
    reject(file, std::string("setting ") + name + ": " + std::to_string(value) + " is below " +
                     std::to_string(low) + ", " + why);
}

}  // namespace

void validate(const model::ModelState& ms, const std::string& file) {
  if (ms.complete) {
    at_least(file, "degree", ms.degree, 1, "the smallest degree of the complete basis");
  } else {
    at_least(file, "degree1", ms.degree1, 2, "the smallest number of polynomials of the tensor basis");
    at_least(file, "degree2", ms.degree2, 2, "the smallest number of polynomials of the tensor basis");
  }
  if (ms.mca) at_least(file, "nz", ms.nz, 2, "the smallest Markov chain");
  if (ms.lsq) {
    at_least(file, "knodes", ms.knodes, 1, "the least-squares integral needs a node");
    at_least(file, "znodes", ms.znodes, 1, "the least-squares integral needs a node");
  }
  at_least(file, "ta", ms.ta, 1, "the accuracy test reads the period before the evaluation window");
  at_least(file, "lags", ms.lags, 0, "a number of lags cannot be negative");
  at_least(file, "nofs", ms.nofs, 1, "there must be a path to simulate");
  at_least(file, "nobs", ms.nobs, 2, "a standard deviation needs two observations");
  constexpr std::int64_t kMaxSize = std::numeric_limits<std::int32_t>::max();
  if (ms.ncoef_wide() > kMaxSize)
    reject(file, std::string(ms.complete ? "setting degree: " : "settings degree1, degree2: ") +
                     std::to_string(ms.ncoef_wide()) + " coefficients are more than " +
                     std::to_string(kMaxSize));
  if (ms.ntot_wide() > kMaxSize)
    reject(file, "settings nobs, ta, lags: a path of " + std::to_string(ms.ntot_wide()) +
                     " periods is longer than " + std::to_string(kMaxSize));
  // Written so that NaN fails every test.
  if (!(std::isfinite(ms.zmin) && std::isfinite(ms.zmax) && ms.zmax > ms.zmin))
    reject(file, "settings size, sigma, rho: the z domain [" + num(ms.zmin) + ", " + num(ms.zmax) +
                     "] is not a finite interval of positive width (size=" + num(ms.size) +
                     ", sigma=" + num(ms.sigma) + ", rho=" + num(ms.rho) + ")");
  if (!(std::isfinite(ms.kstar) && ms.kstar > 0.0 && std::isfinite(ms.chebbox[1]) &&
        std::isfinite(ms.chebbox[3])))
    reject(file, "settings alpha, beta, delta: the steady-state capital stock " + num(ms.kstar) +
                     " is not finite and positive (alpha=" + num(ms.alpha) + ", beta=" + num(ms.beta) +
                     ", delta=" + num(ms.delta) + ")");
}

std::vector<double> read_parini(const std::string& file, int ncoef) {
  std::ifstream in(file);
  if (!in) reject(file, std::string("cannot open the starting coefficients (") + std::strerror(errno) + ")");
  std::vector<double> par0;
  par0.reserve(ncoef > 0 ? ncoef : 0);
  std::string line;
  int lineno = 0;
  while (static_cast<int>(par0.size()) < ncoef && std::getline(in, line)) {
    ++lineno;
    std::size_t i = 0;
    while (static_cast<int>(par0.size()) < ncoef) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',' || line[i] == '\r')) ++i;
      if (i >= line.size()) break;
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',' && line[j] != '\r') ++j;
      const std::string item = line.substr(i, j - i);
      double v = 0.0;
      const toolbox::RealItem read = toolbox::read_real(item, v);
      if (read != toolbox::RealItem::Ok)
        reject(file, "line " + std::to_string(lineno) + ": \"" + item + "\" is " +
                         (read == toolbox::RealItem::TooLarge ? "too large for a double" : "not a number") +
                         " (coefficient " + std::to_string(par0.size() + 1) + ")");
      par0.push_back(v);
      i = j;
    }
  }
  if (static_cast<int>(par0.size()) < ncoef)
    reject(file, "holds " + std::to_string(par0.size()) + " numbers, but " + std::to_string(ncoef) +
                     " starting coefficients are needed");
  return par0;
}

std::vector<std::string> settings_report(const model::ModelState& ms) {
  using report::F;
  using report::I;
  using report::L;
  std::vector<std::string> r = {
      "Parameters of the model:",     "alpha=  " + F(7, 3, ms.alpha),    "beta =  " + F(7, 3, ms.beta),
      "eta  =  " + F(7, 3, ms.eta),   "delta=  " + F(7, 3, ms.delta),    "rho  =  " + F(7, 3, ms.rho),
      "sigma=  " + F(7, 4, ms.sigma), "Parameters of the simulations:",  "complete =  " + L(1, ms.complete),
      "mca      =  " + L(1, ms.mca),  "size     =  " + F(7, 3, ms.size), "nobs=  " + I(6, ms.nobs),
      "ta  =  " + I(6, ms.ta),        "lags=  " + I(6, ms.lags),         "nofs=  " + I(8, ms.nofs),
  };
  if (ms.lsq) {
    r.push_back("knodes=" + I(4, ms.knodes));
    r.push_back("znodes=" + I(4, ms.znodes));
  }
  return r;
}

}  // namespace torvale::driver
