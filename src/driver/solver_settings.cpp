#include "driver/solver_settings.hpp"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "toolbox/input_error.hpp"

namespace torvale::driver {

namespace {

// Options read from a settings file that the solver cannot take stop the run naming the file.
template <class Options>
void check(const Options& opt, const std::string& file) {
  if (const std::string why = opt.validate(); !why.empty()) throw InputError(file + ": " + why);
}

}  // namespace

solvers::QnOptions read_qnp(const std::string& file, toolbox::MessageBox& box) {
  solvers::QnOptions opt;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    toolbox::GETD("qn_gradtol", file, opt.qn_gradtol, box);
    toolbox::GETD("qn_partol", file, opt.qn_partol, box);
    // Read as a real, as users have always written it, and held as the cap it sets.
    double maxit = opt.qn_maxit;
    toolbox::GETD("qn_maxit", file, maxit, box);
    opt.qn_maxit = solvers::iteration_cap(maxit);
    toolbox::GETL("qn_print", file, opt.qn_print, box);
    toolbox::GETL("qn_global", file, opt.qn_global, box);
    // A negative count means the default, as a negative tolerance does; a
    // missing key reads as -1, which would stop the minimiser at once.
    if (opt.qn_maxit < 0.0) opt.qn_maxit = solvers::QnOptions{}.qn_maxit;
  }
  check(opt, file);
  return solvers::resolve_defaults(opt);
}

solvers::QnOptions continued_qn_options(const std::string& file, toolbox::MessageBox& box) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return read_qnp(file, box);
  solvers::QnOptions opt;
  opt.qn_gradtol = kContinuedQnGradtol;
  return solvers::resolve_defaults(opt);
}

solvers::GaOptions read_gsp1(const std::string& file, toolbox::MessageBox& box,
                             const solvers::GaOptions& start) {
  solvers::GaOptions opt = start;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return opt;
  std::int32_t npop = opt.npop, ngen = opt.ngen;
  toolbox::GETI("npop", file, npop, box);
  toolbox::GETI("ngen", file, ngen, box);
  toolbox::GETD("probco", file, opt.probco, box);
  toolbox::GETD("mu1", file, opt.mu1, box);
  toolbox::GETD("mu2", file, opt.mu2, box);
  toolbox::GETD("mu3", file, opt.mu3, box);
  toolbox::GETD("sigma", file, opt.sigma, box);
  opt.npop = npop;
  opt.ngen = ngen;
  check(opt, file);
  return opt;
}

}  // namespace torvale::driver
