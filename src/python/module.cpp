// The extension module torvale._torvale: the library of session.hpp for the
// pure-Python package python/torvale, which gives it its Python form.
// Arrays come and go as NumPy arrays of doubles; input errors are
// ValueErrors with the command line's message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "numlib/errors.hpp"
#include "python/session.hpp"
#include "results/stored_solution.hpp"
#include "toolbox/input_error.hpp"

namespace py = pybind11;

namespace torvale::python {

namespace {

// A copy of v shaped as `shape` (row-major).
py::array_t<double> array(const std::vector<double>& v, std::vector<py::ssize_t> shape) {
  // The array starts uninitialised and the copy takes its length from v, not from the shape, so
  // the product of the shape's extents must equal v.size(): a 2 x 3 shape needs exactly 6 values.
  // More would write past the array's end, and fewer would leave stray numbers in it.
  py::array_t<double> a(shape);
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}
// One dimension, as long as v; an empty vector gives an array of shape (0,).
py::array_t<double> array(const std::vector<double>& v) {
  return array(v, {static_cast<py::ssize_t>(v.size())});
}

// The figures as tallied in C++, copied under fixed keys. euler_errors merges them into its own
// dict, so a key renamed here changes that method's result in Python.
py::dict stats(const diagnostics::EulerErrorStats& s) {
  py::dict d;
  d["max_log10"] = s.max_log10;
  d["mean_log10"] = s.mean_log10;
  d["points"] = s.points;
  d["nonfinite"] = s.nonfinite;
  d["zeros"] = s.zeros;
  d["binding"] = s.binding;
  d["large"] = s.large;
  return d;
}

// irf calls this once for the positive shock and once for the negative one, so both sides carry
// the same keys.
py::dict response(const irf::Response& r) {
  py::dict d;
  d["consumption"] = array(r.consumption);
  d["capital"] = array(r.capital);
  d["output"] = array(r.output);
  d["investment"] = array(r.investment);
  d["binding_share"] = array(r.binding_share);
  return d;
}

// The match is exact, case included. Any other word raises an InputError, which the translator
// below turns into a ValueError.
SolveOptions::Start start_of(const std::string& s) {
  if (s == "coefficients") return SolveOptions::Start::coefficients;
  if (s == "perturbation") return SolveOptions::Start::perturbation;
  if (s == "global") return SolveOptions::Start::global;
  if (s == "solution") return SolveOptions::Start::solution;
  throw InputError("start: \"" + s + "\" is not global, perturbation, a solution or coefficients");
}

// One of the policy's figures at each state of broadcast arrays z and k.
template <double Solution::Choice::*Figure>
py::object policy(const Solution& s, py::array_t<double> z, py::array_t<double> k) {
  // Broadcasting follows NumPy: z of shape (3, 1) with k of shape (4,) gives a (3, 4) result,
  // while two scalars give a plain float, hence the py::object return type. Each state costs a
  // full Solution::at(), of which one member is kept, so asking for consumption and next_capital
  // separately evaluates the policy twice. Capturing s by reference is sound because the
  // vectorized function is called at once and never stored.
  return py::vectorize([&s](double zz, double kk) { return s.at(zz, kk).*Figure; })(z, k);
}

}  // namespace

// The name given here must match the file name of the built extension, since Python derives the
// init function it looks for from it.
PYBIND11_MODULE(_torvale, m) {
  m.doc() = "Torvale's library: the model solved, checked, simulated and shocked by the program's own code";
  // An exception that neither handler catches leaves the lambda, and pybind11 then tries the
  // translators registered before this one, its built-in ones for standard exceptions last.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const InputError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const numlib::FatalError& e) {
      PyErr_SetString(PyExc_RuntimeError, e.what());
    }
  });

  // Python builds a default Settings and assigns its attributes. An assignment checks the type but
  // not the range; ranges are checked when model_state() runs, in check_settings, solve or
  // solution.
  py::class_<Settings>(m, "Settings")
      .def(py::init<>())
      .def_readwrite("alpha", &Settings::alpha)
      .def_readwrite("beta", &Settings::beta)
      .def_readwrite("eta", &Settings::eta)
      .def_readwrite("delta", &Settings::delta)
      .def_readwrite("rho", &Settings::rho)
      .def_readwrite("sigma", &Settings::sigma)
      .def_readwrite("size", &Settings::size)
      .def_readwrite("nobs", &Settings::nobs)
      .def_readwrite("nofs", &Settings::nofs)
      .def_readwrite("ta", &Settings::ta)
      .def_readwrite("lags", &Settings::lags)
      .def_readwrite("complete", &Settings::complete)
      .def_readwrite("degree", &Settings::degree)
      .def_readwrite("degree1", &Settings::degree1)
      .def_readwrite("degree2", &Settings::degree2)
      .def_readwrite("lsq", &Settings::lsq)
      .def_readwrite("knodes", &Settings::knodes)
      .def_readwrite("znodes", &Settings::znodes)
      .def_readwrite("mca", &Settings::mca)
      .def_readwrite("nz", &Settings::nz);

  // No constructor is bound, so Python gets these objects only from solve and solution below. The
  // coefficients property makes a new array at each access, so writing into it leaves the solution
  // as it was.
  py::class_<Solution>(m, "Solution")
      .def_property_readonly("coefficients", [](const Solution& s) { return array(s.coefficients()); })
      .def_property_readonly("accepted", &Solution::accepted)
      .def_property_readonly("solved_here", [](const Solution& s) { return s.outcome().has_value(); })
      .def_property_readonly("exit_status", &Solution::exit_status)
      .def_property_readonly("fast", &Solution::fast)
      .def("json", &Solution::json_text)
      .def("psi", &policy<&Solution::Choice::psi>)
      .def("consumption", &policy<&Solution::Choice::consumption>)
      .def("next_capital", &policy<&Solution::Choice::next_capital>)
      .def("multiplier", &policy<&Solution::Choice::multiplier>)
      .def(
          "euler_errors",
          [](const Solution& s, int grid_z, int grid_k, int threads) {
            // Declared outside the inner block so that it outlives the stretch without the
            // interpreter lock; the Python objects are built from it once the lock is held again.
            Solution::GridErrors g;
            {
              // Other Python threads run during the computation, which touches no Python object.
              // If it throws, unwinding takes the lock back before the translator sets the Python
              // error.
              py::gil_scoped_release free;
              g = s.euler_errors(grid_z, grid_k, threads);
            }
            std::vector<double> error, c, psi;
            std::vector<double> binding;
            // The errors come with z outer and k inner, the row-major order of the shape below. On
            // a 3 x 4 grid the state (2, 1) is element 2 * 4 + 1 = 9.
            for (const diagnostics::EulerError& e : g.errors) {
              error.push_back(e.error);
              binding.push_back(e.binding ? 1.0 : 0.0);
            }
            const std::vector<py::ssize_t> shape = {grid_z, grid_k};
            py::dict d;
            d["z"] = array(g.z);
            d["k"] = array(g.k);
            d["error"] = array(error, shape);
            d["binding"] = array(binding, shape).attr("astype")("bool");
            d.attr("update")(stats(g.stats));
            return d;
          },
          py::arg("grid_z"), py::arg("grid_k"), py::arg("threads") = 0)
      .def(
          "simulate",
          [](const Solution& s, int paths, int periods, int burn_in, int lags, std::int32_t seed,
             int threads) {
            Solution::Simulation r;
            {
              // As in euler_errors, only C++ data are touched until this block ends.
              py::gil_scoped_release free;
              r = s.simulate(paths, periods, burn_in, lags, seed, threads);
            }
            // One row per path and one column per observation, taken from the result; an abandoned
            // path keeps its row, filled with NaN.
            const std::vector<py::ssize_t> shape = {r.paths, r.periods};
            const simulation::SimulationSummary& sum = r.summary;
            py::dict d;
            d["c"] = array(r.c, shape);
            d["k"] = array(r.k, shape);
            d["z"] = array(r.z, shape);
            // array() takes only vectors of doubles, so the flags are widened first and NumPy
            // turns them back into booleans.
            std::vector<double> valid(r.valid.begin(), r.valid.end());
            d["valid"] = array(valid).attr("astype")("bool");
            d["paths"] = sum.paths;
            d["valid_paths"] = sum.valid_paths;
            d["abandoned"] = sum.abandoned;
            py::dict sd;
            sd["consumption"] = sum.sd_consumption;
            sd["capital"] = sum.sd_capital;
            sd["shock"] = sum.sd_shock;
            d["sd"] = sd;
            py::dict dm;
            dm["lower"] = sum.lower_tail;
            dm["upper"] = sum.upper_tail;
            // The shares are over the valid paths, not the paths asked for: 45 rejections among
            // 900 valid paths give 0.05 even if 1000 were requested. With no valid path the share
            // is NaN.
            dm["lower_share"] =
                sum.valid_paths > 0 ? sum.lower_tail / static_cast<double>(sum.valid_paths) : NAN;
            dm["upper_share"] =
                sum.valid_paths > 0 ? sum.upper_tail / static_cast<double>(sum.valid_paths) : NAN;
            dm["statistics"] = array(r.dm);
            d["dm"] = dm;
            py::dict outside;
            outside["z_below"] = sum.z_below;
            outside["z_above"] = sum.z_above;
            outside["k_below"] = sum.k_below;
            outside["k_above"] = sum.k_above;
            d["outside"] = outside;
            return d;
          },
          py::arg("paths"), py::arg("periods"), py::arg("burn_in"), py::arg("lags"), py::arg("seed"),
          py::arg("threads") = 0)
      .def(
          "irf",
          [](const Solution& s, double shock, int periods, int paths, int burn_in, std::int32_t seed,
             int threads) {
            irf::IrfOptions opt;
            opt.shock = shock;
            opt.periods = periods;
            opt.paths = paths;
            // A negative burn_in stands for the model's own ta: -1 with ta = 100 gives 100. Zero
            // is taken literally.
            opt.burn_in = burn_in < 0 ? s.model().ta : burn_in;
            irf::ImpulseResponses r;
            {
              py::gil_scoped_release free;
              // The options are checked inside this call, so a bad one surfaces as an InputError
              // from here.
              r = s.impulse_responses(opt, seed, threads);
            }
            py::dict d;
            // The options are read back from the result rather than from the arguments.
            d["shock"] = r.options.shock;
            d["periods"] = r.options.periods;
            d["paths"] = r.options.paths;
            d["burn_in"] = r.options.burn_in;
            d["seed"] = r.seed;
            d["valid_paths"] = r.valid_paths;
            d["abandoned"] = r.abandoned;
            d["positive"] = response(r.positive);
            d["negative"] = response(r.negative);
            py::dict base;
            base["investment"] = array(r.base_investment);
            base["binding_share"] = array(r.base_binding_share);
            d["base"] = base;
            return d;
          },
          py::arg("shock"), py::arg("periods"), py::arg("paths"), py::arg("burn_in"), py::arg("seed"),
          py::arg("threads") = 0);

  // Builds the model state only for its checks and discards it: None for good settings, a
  // ValueError otherwise.
  m.def("check_settings", [](const Settings& s) { model_state(s); });

  m.def(
      "solve",
      [](const Settings& settings, const std::string& start, std::vector<double> coefficients,
         const Solution* from, std::optional<std::pair<double, double>> kdomain, bool kdomain_auto,
         int threads, bool fast, bool verify, double verify_tolerance, std::int32_t seed,
         std::optional<double> gradtol, std::optional<double> accuracy) {
        SolveOptions o;
        o.start = start_of(start);
        o.coefficients = std::move(coefficients);
        // None in Python arrives as a null pointer and leaves o.from unset, which solve() refuses
        // for a start from a solution. Otherwise stored() makes a separate record, so the solve
        // does not hold on to the Python object.
        if (from != nullptr) o.from = from->stored();
        o.kdomain = kdomain;
        o.kdomain_auto = kdomain_auto;
        o.threads = threads;
        o.fast = fast;
        o.verify = verify;
        o.verify_tolerance = verify_tolerance;
        o.seed = seed;
        o.gradtol = gradtol;
        o.accuracy = accuracy;
        // Released only once the options are complete, and held again when the lambda returns,
        // before pybind11 turns the Solution into a Python object.
        py::gil_scoped_release free;
        return solve(settings, o);
      },
      py::arg("settings"), py::arg("start"), py::arg("coefficients"), py::arg("start_from"),
      py::arg("kdomain"), py::arg("kdomain_auto"), py::arg("threads"), py::arg("fast"), py::arg("verify"),
      py::arg("verify_tolerance"), py::arg("seed"), py::arg("gradtol"), py::arg("accuracy") = py::none());

  // Wraps given coefficients without solving: the result has no run records, so solved_here is
  // False and json() gives "{}". The number of coefficients must fit the basis of the settings, or
  // the constructor raises an InputError.
  m.def(
      "solution",
      [](const Settings& settings, std::optional<std::pair<double, double>> kdomain,
         std::vector<double> coefficients,
         bool fast) { return Solution(model_state(settings, kdomain), std::move(coefficients), fast); },
      py::arg("settings"), py::arg("kdomain"), py::arg("coefficients"), py::arg("fast") = false);

  // The tuple is read by position: coefficients, complete, degree, degree1, degree2. The stored
  // sigma, domain and scaled box are not passed on.
  m.def("read_coefficients", [](const std::string& path) {
    const results::StoredSolution s = results::read_stored_solution(path);
    return py::make_tuple(array(s.coefficients), s.basis.complete, s.basis.degree, s.basis.degree1,
                          s.basis.degree2);
  });
}

}  // namespace torvale::python
