#pragma once
// A figure as data: what to draw, in the units of the data. render_svg()
// (gnuplot.hpp) turns it into SVG text; nothing here knows about gnuplot.
//
// Every figure has a title and both axes a label and a unit; they are shown
// as "label (unit)". Text is printed as given (UTF-8, no markup). Colours are
// "#rrggbb"; an empty colour lets gnuplot choose one. Non-finite values are
// gaps in a line.
#include <optional>
#include <string>
#include <vector>

namespace torvale::plot {

struct Axis {
  std::string label;               // e.g. "capital k"
  std::string unit;                // e.g. "units of output"; "1" for a pure number
  std::optional<double> min = {};  // the range, gnuplot's choice where unset
  std::optional<double> max = {};
};

enum class Style { lines, points, lines_points };

// The colours of series without one of their own, in turn: told apart also
// by readers with red-green colour blindness.
inline constexpr const char* kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                           "#9467bd", "#8c564b", "#e377c2", "#7f7f7f"};

// A line through (x[i], y[i]) in the order given.
struct Series {
  std::string label;  // its entry in the key; empty for none
  std::vector<double> x;
  std::vector<double> y;
  Style style = Style::lines;
  std::string color = "";
  bool dashed = false;
  double width = 1.5;  // line width in points
};

// The region between lower[i] and upper[i] over x[i], shaded.
struct Band {
  std::string label;
  std::vector<double> x;
  std::vector<double> lower;
  std::vector<double> upper;
  std::string color = "#9ecae1";
  double opacity = 0.5;  // 0 transparent .. 1 opaque
};

// Bars of equal width centred on x[i], of height y[i]; density_histogram()
// (histogram.hpp) makes them from a sample.
struct Bars {
  std::string label;
  std::vector<double> x;
  std::vector<double> y;
  double width = 1.0;
  std::string color = "#bdbdbd";
};

// A vertical line across the plot at x, with its label beside it at the top.
struct Marker {
  double x = 0.0;
  std::string label;
  std::string color = "#d62728";
};

// A vertical strip from x = from to x = to across the whole plot, shaded
// behind the data (e.g. the states where investment is zero).
struct Span {
  std::string label;
  double from = 0.0;
  double to = 0.0;
  std::string color = "#fdd0a2";
  double opacity = 0.5;
};

enum class KeyPlace {
  top_right,
  top_left,
  bottom_right,
  bottom_left,
  outside,
  none,
  below,
};  // outside: right of the plot; below: under the x axis, the entries side by side

struct Figure {
  std::string id = "figure";  // prefix of the SVG's element ids: unique within a page
  std::string title;
  Axis x;
  Axis y;
  std::vector<Span> spans;  // drawn first, then the bands, the bars, the series and the markers
  std::vector<Band> bands;
  std::vector<Bars> bars;
  std::vector<Series> series;
  std::vector<Marker> markers;
  KeyPlace key = KeyPlace::top_right;
  bool pad = false;  // a margin around data on autoscaled axes, so points at the ends stay visible
  int width = 640;   // pixels
  int height = 400;
};

}  // namespace torvale::plot
