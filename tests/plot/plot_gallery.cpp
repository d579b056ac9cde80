// Writes an HTML page with one figure of each kind the plotting module draws
// (lines with a shaded region, a shaded strip and markers; a histogram with a density over
// it), for the headless-browser check of inlined gnuplot SVG.
#include <cmath>
#include <fstream>
#include <iostream>
#include <numbers>
#include <random>
#include <vector>

#include "plot/gnuplot.hpp"
#include "plot/histogram.hpp"
#include "plot/inline_svg.hpp"

using namespace torvale::plot;

// Returns 1 for a wrong argument count or a failed output stream, 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: plot_gallery PAGE.html\n";
    return 1;
  }
  Figure lines;
  lines.id = "lines";
  lines.title = "Consumption and output across capital";
  lines.x = {"capital k", "units of output"};
  lines.y = {"consumption c", "units of output"};
  std::vector<double> k, c, y, lo, hi;
  for (int i = 0; i <= 100; ++i) {
    k.push_back(0.1 + 0.05 * i);
    y.push_back(std::pow(k.back(), 0.36));
    // The minimum keeps consumption at or below output, so the band's lower edge cannot cross its
    // upper one. At k = 0.1 output is about 0.44 and the other curve about 0.40, which leaves a
    // visible strip.
    c.push_back(std::min(y.back(), 0.8 * std::pow(k.back(), 0.3)));
    lo.push_back(k.back() < 0.6 ? c.back() : NAN);  // a region between two curves
    hi.push_back(k.back() < 0.6 ? y.back() : NAN);
  }
  lines.bands.push_back({"investment zero", k, lo, hi});
  lines.series.push_back({"consumption c", k, c});
  lines.series.push_back({"output y", k, y, Style::lines, "#ff7f0e", true});
  lines.markers.push_back({1.0, "k*"});
  lines.spans.push_back({"low capital", 0.1, 0.35});
  lines.key = KeyPlace::bottom_right;

  Figure hist;
  hist.id = "hist";
  hist.title = "A normal sample against its density";
  hist.x = {"value", "1"};
  hist.y = {"density", "1 per unit"};
  // The fixed seed gives the same bars on each run with the same standard library.
  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal;
  std::vector<double> sample(5000);
  for (double& v : sample) v = normal(rng);
  hist.bars.push_back(density_histogram(sample, "sample", {.bins = 40}));
  std::vector<double> x, d;
  // 201 points from -4 to 4. The bars are scaled as a density too, so the curve and the histogram
  // can share one y axis.
  for (int i = 0; i <= 200; ++i) {
    x.push_back(-4.0 + 0.04 * i);
    d.push_back(std::exp(-0.5 * x.back() * x.back()) / std::sqrt(2.0 * std::numbers::pi));
  }
  hist.series.push_back({"normal density", x, d, Style::lines, "#d62728"});
  hist.markers.push_back({-1.96, "2.5 %"});
  hist.markers.push_back({1.96, "97.5 %"});
  hist.key = KeyPlace::outside;

  std::ofstream out(argv[1]);
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Plot gallery</title>"
         "<style>body{font-family:sans-serif;margin:2em}svg{max-width:100%;height:auto}</style></"
         "head><body>\n"
         "<h1>Plot gallery</h1>\n";
  // Both SVGs land in one HTML document, where element ids share one space. The two figures
  // therefore need different id values, since render_svg builds its element ids from them.
  for (const Figure* f : {&lines, &hist}) out << "<figure>" << render_svg(*f) << "</figure>\n";
  out << "</body></html>\n";
  // A file that could not be opened leaves the stream in a failed state through all the writes
  // above, so this one test reports it.
  return out ? 0 : 1;
}
