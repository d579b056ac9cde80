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

// The text of the gnuplot program's standard output for a script; exposed for
// the tests. Throws PlotError.
std::string run_gnuplot(const std::string& script, const GnuplotOptions& options = {});

}  // namespace torvale::plot
