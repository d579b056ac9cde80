#pragma once
// The gnuplot commands that draw a figure with gnuplot's svg terminal on
// standard output. The data travel inside the script as datablocks, so
// nothing is written to disk.
#include <string>

#include "plot/figure.hpp"

namespace torvale::plot {

// Throws std::invalid_argument when the figure lacks its title, an axis label
// or unit, when a line's coordinates differ in length, or for a colour that
// is not "#rrggbb". An element without a finite point is left out; a figure
// with nothing left to draw shows its frame with the words "no data".
std::string gnuplot_script(const Figure& figure);

}  // namespace torvale::plot
