#pragma once
// The run's report as one self-contained HTML page: the settings and the
// termination, the policy and its Euler-equation errors, the simulation's
// DM statistics and paths, and the tables of moments, domain exits and
// checks. The figures are inline SVG drawn by gnuplot; the page loads
// nothing else and needs no script. A run whose solver did not end normally
// gets the figures of its last iterate and no simulation section.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "plot/gnuplot.hpp"
#include "results/run_output.hpp"

namespace torvale::htmlreport {

struct PageOptions {
  std::string program = "torvale";  // the program and version named in the page's header
  plot::GnuplotOptions gnuplot;
};

// Throws plot::PlotError when gnuplot cannot draw the figures. programs:
// gnuplot programs started earlier to draw them; none, those of options.
std::string report_page(const results::FinishedRun& run, const PageOptions& options = {},
                        std::span<plot::GnuplotProgram> programs = {});

// The report as a run output: written atomically to `path`. A failure, of
// the write or of gnuplot, is an InputError naming the file. The gnuplot
// programs that draw it start with the run, so that their start-up costs no
// time at its end.
class ReportFile final : public results::RunOutput {
 public:
  ReportFile(std::string path, PageOptions options) : path_(std::move(path)), options_(std::move(options)) {}
  int path_windows() const override { return 3; }
  void run_starts(const model::ModelState& ms) override;
  void write(const results::FinishedRun& run) override;

 private:
  std::string path_;
  PageOptions options_;
  std::vector<plot::GnuplotProgram> programs_;
  std::string start_failure_;  // why gnuplot could not be started, told at write()
};

}  // namespace torvale::htmlreport
