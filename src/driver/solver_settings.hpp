#pragma once
// The settings files of the minimiser and the search, read into their options.
#include <string>

#include "solvers/qn.hpp"
#include "solvers/search1.hpp"
#include "toolbox/settings.hpp"

namespace torvale::driver {

// Reads QNP.txt (the given path) when it exists, then replaces negative
// tolerances by their computed defaults (zero stays zero). A missing key
// shows the reader's message and takes its not-found value.
solvers::QnOptions read_qnp(const std::string& file, toolbox::MessageBox& box);

// Gradient tolerance of a continued solve (--start) without QNP.txt. The
// default tolerance is relative to max(|F|, 1), and the integrated squared
// Euler residual of a fitted policy lies far below 1: the default stops the
// minimiser at an objective some 1e4 times the one the basis reaches, with
// consumption off by a few 1e-3. A continued solve makes its own start and
// should end at the basis' fit, so it asks what the examples' QNP.txt asks.
inline constexpr double kContinuedQnGradtol = 1e-10;

// The settings of the minimiser for a continued solve: QNP.txt's when the
// file exists (read as read_qnp reads it), otherwise the defaults with
// kContinuedQnGradtol.
solvers::QnOptions continued_qn_options(const std::string& file, toolbox::MessageBox& box);

// Reads GSP1.txt (the given path) when it exists: npop and ngen with GETI,
// then probco, mu1, mu2, mu3, sigma with GETD. A missing file leaves `start`
// as it is (the defaults, or the settings of an earlier call); a missing key
// takes the readers' not-found value. Throws InputError for an odd npop,
// npop < 2 or ngen < 1.
solvers::GaOptions read_gsp1(const std::string& file, toolbox::MessageBox& box,
                             const solvers::GaOptions& start = solvers::GaOptions{});

}  // namespace torvale::driver
