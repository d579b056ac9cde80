#pragma once
// Figures drawn by gnuplot (Debian's gnuplot-nox) with its svg terminal,
// through a pipe: the script and its data go to gnuplot's standard input and
// the SVG comes back on its standard output, so no file is written.
//
//   plot::Figure f;
//   f.id = "policy";  f.title = "Consumption policy";
//   f.x = {"capital k", "units of output"};  f.y = {"consumption c", "units of output"};
//   f.series.push_back({"z = 0", k, c});
//   std::string svg = plot::render_svg(f);  // "<svg ...>...</svg>", ready to inline
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/figure.hpp"

namespace torvale::plot {

// gnuplot missing, failing, or printing no SVG. The message is one line.
class PlotError : public std::runtime_error {
 public:
  explicit PlotError(const std::string& message) : std::runtime_error(message) {}
};

struct GnuplotOptions {
  std::string executable = "gnuplot";  // a name looked up on PATH, or a path
  int processes = 4;                   // render_svgs: at most this many gnuplot programs at once
};

// A gnuplot program started before its script is ready, so that its start
// (some 20 ms) overlaps other work: it waits for the script on its input.
class GnuplotProgram {
 public:
  // Throws PlotError when gnuplot cannot be started.
  explicit GnuplotProgram(const GnuplotOptions& options = {});
  GnuplotProgram(GnuplotProgram&& other) noexcept;
  GnuplotProgram& operator=(GnuplotProgram&&) = delete;
  GnuplotProgram(const GnuplotProgram&) = delete;
  GnuplotProgram& operator=(const GnuplotProgram&) = delete;
  // A program that was never run is given an empty script and waited for.
  ~GnuplotProgram();

  // Sends the script and returns what gnuplot printed on its standard
  // output. Once per program; throws PlotError when gnuplot fails.
  std::string run(const std::string& script);

 private:
  void finish();
  int in_ = -1, out_ = -1, err_ = -1;  // our ends of gnuplot's input and outputs
  int pid_ = -1;
};

// The figure as an SVG element for inlining into HTML: no XML prolog, the
// figure's title as its <title>, every element id prefixed by figure.id.
// Throws std::invalid_argument for an incomplete figure (gnuplot_script.hpp)
// and PlotError when gnuplot cannot draw it.
std::string render_svg(const Figure& figure, const GnuplotOptions& options = {});

// Several figures in their order: the same SVG elements as render_svg()
// gives for each. They are shared out, in runs of neighbours of about equal
// script length, among at most options.processes gnuplot programs that draw
// at the same time, so a page of figures waits for a few starts of gnuplot
// rather than one per figure. Throws as render_svg().
std::vector<std::string> render_svgs(std::span<const Figure> figures, const GnuplotOptions& options = {});
// The same drawn by programs started earlier (each runs at most once; those
// left over are not run). With no program, as with options' defaults.
std::vector<std::string> render_svgs(std::span<const Figure> figures, std::span<GnuplotProgram> programs);

// The text of the gnuplot program's standard output for a script; exposed for
// the tests. Throws PlotError.
std::string run_gnuplot(const std::string& script, const GnuplotOptions& options = {});

}  // namespace torvale::plot
