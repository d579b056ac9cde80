/*
 * Checks the path from a Figure to SVG text that can be placed inside an HTML page, and the
 * histogram bars a Figure can carry. Most tests start from the complete figure of line_figure,
 * change one aspect and search the SVG that comes back, with longest_path and between as small
 * text scanners. Invalid figures are tested on gnuplot_script alone, while the drawing tests run
 * the real gnuplot and so need it installed. The batch tests compare render_svgs, with and without
 * programs started ahead, to render_svg on the same figures.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/gnuplot.hpp"
#include "plot/gnuplot_script.hpp"
#include "plot/histogram.hpp"
#include "plot/inline_svg.hpp"

namespace torvale::plot {
namespace {

// Each value is computed as step * i instead of by repeated addition, so rounding errors do not
// pile up over long ranges.
std::vector<double> range(int n, double step = 1.0) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(step * i);
  return v;
}

// A valid figure with two series, a band, a marker and a span, each labelled. Other tests rely on
// its 50 points per series, on its labels and on the order of its elements, so a change here
// reaches most of the file.
Figure line_figure() {
  Figure f;
  f.id = "fig1";
  f.title = "Consumption policy";
  f.x = {"capital k", "units of output"};
  f.y = {"consumption c", "units of output"};
  std::vector<double> x = range(50, 0.1), y1, y2, lo, hi;
  for (double v : x) {
    y1.push_back(std::sqrt(v));
    y2.push_back(0.5 * v);
    lo.push_back(0.0);
    // The band is drawn for the first 20 points, x = 0 to 1.9. NAN marks the rest as not drawn
    // while the vector keeps the length of x, which a band must have.
    hi.push_back(v < 2.0 ? 5.0 : NAN);
  }
  f.bands.push_back({"investment zero", x, lo, hi});
  f.series.push_back({"z = 0", x, y1});
  f.series.push_back({"output y", x, y2, Style::lines, "#ff7f0e", true});
  f.markers.push_back({2.0, "k*"});
  f.spans.push_back({"constraint binds", 0.5, 1.0});
  return f;
}

// Number of coordinate pairs in the longest path of an SVG text (scanned by
// hand: std::regex recurses per character and overflows on long paths).
std::size_t longest_path(const std::string& svg) {
  std::size_t best = 0;
  for (std::size_t p = svg.find(" d='"); p != std::string::npos; p = svg.find(" d='", p + 1)) {
    const std::size_t end = svg.find('\'', p + 4);
    std::size_t numbers = 0;
    bool in_number = false;
    for (std::size_t i = p + 4; i < end; ++i) {
      // Digits and points form a number and anything else ends it: "M10.5,20 L30,40" holds four
      // numbers, hence two pairs.
      const bool digit = std::isdigit(static_cast<unsigned char>(svg[i])) || svg[i] == '.';
      if (digit && !in_number) ++numbers;
      in_number = digit;
    }
    best = std::max(best, numbers / 2);
  }
  return best;
}

// Every text between `open` and the next of the characters in `close`.
std::set<std::string> between(const std::string& text, const std::string& open, const char* close) {
  std::set<std::string> out;
  for (std::size_t p = text.find(open); p != std::string::npos; p = text.find(open, p + 1)) {
    const std::size_t from = p + open.size();
    // If no closing character follows, find_first_of gives npos and substr runs to the end of the
    // text. The set folds repeated matches into one.
    out.insert(text.substr(from, text.find_first_of(close, from) - from));
  }
  return out;
}

// Each height is count / (10 * 1.0), where 10 is the number of values binned and not the 14 in the
// sample. The last bin holds 3, 3, 3 and the upper limit 4, hence 0.4.
TEST(DensityHistogram, BarsAreCountsOverSampleSizeAndWidth) {
  const std::vector<double> sample = {0, 1, 1, 2, 2, 2, 3, 3, 3, 4, NAN, INFINITY, -1, 5};
  const Bars b = density_histogram(sample, "DM", {.bins = 4, .min = 0.0, .max = 4.0});
  EXPECT_EQ(b.label, "DM");
  EXPECT_DOUBLE_EQ(b.width, 1.0);
  EXPECT_EQ(b.x, (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
  // Ten values binned (non-finite and out-of-range left out); 4 is in the last bin.
  EXPECT_EQ(b.y, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
}

// Equal values leave no range to divide, so they give a single bar centred on the value. With
// nothing finite to bin the result has no bars, and no exception is thrown.
TEST(DensityHistogram, DegenerateSamples) {
  const Bars one = density_histogram(std::vector<double>{2.0, 2.0}, "x");
  EXPECT_EQ(one.x, std::vector<double>{2.0});
  EXPECT_EQ(one.y, std::vector<double>{1.0});
  EXPECT_TRUE(density_histogram(std::vector<double>{NAN}, "x").x.empty());
  EXPECT_TRUE(density_histogram({}, "x").x.empty());
}

TEST(RenderSvg, DrawsEveryElementWithTitleLabelsAndUnits) {
  const std::string svg = render_svg(line_figure());
  EXPECT_TRUE(svg.starts_with("<svg")) << svg.substr(0, 80);
  EXPECT_TRUE(svg.ends_with("</svg>"));
  EXPECT_NE(svg.find("<title>Consumption policy</title>"), std::string::npos);
  // The enclosing > and < make each search match a complete text element, so a label that is
  // merely part of a longer text does not pass.
  for (const char* text :
       {">Consumption policy<", ">capital k (units of output)<", ">consumption c (units of output)<",
        ">z = 0<", ">output y<", ">investment zero<", ">k*<"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(longest_path(svg), 50u);  // the series' 50 points, drawn by gnuplot
  // An XML declaration is allowed only at the start of an XML document, not in the middle of an
  // HTML page.
  EXPECT_EQ(svg.find("<?xml"), std::string::npos);
}

// The two figures differ in nothing but their id, so any element id they had in common would clash
// once both are placed in one page.
TEST(RenderSvg, IdsArePrefixedAndReferencesResolve) {
  Figure a = line_figure(), b = line_figure();
  b.id = "fig2";
  const std::string sa = render_svg(a), sb = render_svg(b);
  // Collects ids written with either kind of quote.
  auto ids = [](const std::string& svg) {
    auto all = between(svg, " id='", "'");
    all.merge(between(svg, " id=\"", "\""));
    return all;
  };
  const auto ida = ids(sa), idb = ids(sb);
  ASSERT_FALSE(ida.empty());
  for (const auto& id : ida) {
    EXPECT_TRUE(id.starts_with("fig1-")) << id;
    EXPECT_FALSE(idb.contains(id)) << id;
  }
  auto refs = between(sa, "href='#", "'");
  refs.merge(between(sa, "url(#", ")"));
  // Without this check the loop below would pass on an SVG in which no reference was found at all.
  ASSERT_FALSE(refs.empty());
  for (const auto& r : refs) EXPECT_TRUE(ida.contains(r)) << "#" << r;
}

TEST(RenderSvg, TextIsPrintedLiterallyAndCannotEscapeItsString) {
  const auto marker = std::filesystem::temp_directory_path() / "torvale-plot-injected";
  // A marker left by an earlier run would otherwise make the last check fail.
  std::filesystem::remove(marker);
  Figure f = line_figure();
  f.title = "It's <a> & b\nσ = 0.04";
  // The quote after x would end a single-quoted gnuplot string, and the rest would then run as a
  // command that creates the marker file. The label has to come out as plain text with the file
  // still absent.
  f.series[0].label = "x'; system 'touch " + marker.string() + "'; '";
  const std::string svg = render_svg(f);
  // The title element keeps the line break and escapes the apostrophe, whereas the heading drawn
  // by gnuplot, checked next, shows the break as a space and the apostrophe as it is.
  EXPECT_NE(svg.find("<title>It&#39;s &lt;a&gt; &amp; b\nσ = 0.04</title>"), std::string::npos);
  EXPECT_NE(svg.find(">It's &lt;a> &amp; b σ = 0.04<"), std::string::npos);  // gnuplot's own escaping
  EXPECT_NE(svg.find("system 'touch"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RenderSvg, AFigureWithoutDataShowsItsFrame) {
  Figure f = line_figure();
  f.bands.clear();
  f.markers.clear();  // the span stays: a strip is no data
  // Overwriting the values keeps x and y equally long, so the figure stays valid and reaches the
  // "no data" path instead of being rejected.
  for (auto& s : f.series) std::fill(s.y.begin(), s.y.end(), NAN);
  const std::string svg = render_svg(f);
  EXPECT_NE(svg.find(">no data<"), std::string::npos);
  EXPECT_EQ(svg.find(">z = 0<"), std::string::npos);
}

// The script and the SVG for 20000 points are each larger than a usual 64 KiB pipe buffer, so
// writing the whole script before reading any output could block both processes.
TEST(RenderSvg, LargeFiguresPassThroughThePipes) {
  Figure f = line_figure();
  f.series[0].x = range(20000, 1e-3);
  f.series[0].y = f.series[0].x;
  EXPECT_EQ(longest_path(render_svg(f)), 20000u);
}

// gnuplot keeps its settings from one plot to the next, so a setting that leaks would show as a
// difference from the figure drawn alone. The figure with nothing to draw sits in the middle to
// test the change into and out of that case.
TEST(RenderSvgs, FiguresDrawnByOneGnuplotAreThoseDrawnOneByOne) {
  std::vector<Figure> figures(3, line_figure());
  figures[1].id = "fig2";
  figures[1].title = "Nothing to draw";
  figures[1].bands.clear();
  figures[1].series.clear();
  figures[1].markers.clear();
  figures[2].id = "fig3";
  figures[2].series[0].x = range(5000, 1e-3);
  figures[2].series[0].y = figures[2].series[0].x;
  const std::vector<std::string> together = render_svgs(figures);
  ASSERT_EQ(together.size(), 3u);
  for (std::size_t i = 0; i < figures.size(); ++i) EXPECT_EQ(together[i], render_svg(figures[i])) << i;
  EXPECT_TRUE(render_svgs({}).empty());
}

// Programs started ahead draw later what render_svg draws; one never run
// ends with its owner, and none runs twice.
TEST(GnuplotProgram, StartedAheadItDrawsLaterAndRunsOnce) {
  // Two programs for one figure: render_svgs uses up the first and leaves the second, which the
  // last line can still run.
  std::vector<GnuplotProgram> programs(2);
  { GnuplotProgram unused; }  // closed and waited for
  const std::vector<Figure> figures(1, line_figure());
  const std::vector<std::string> svg = render_svgs(figures, programs);
  ASSERT_EQ(svg.size(), 1u);
  EXPECT_EQ(svg[0], render_svg(figures[0]));
  // The first program has already drawn the figure, so a second script must be refused.
  EXPECT_THROW(programs[0].run("plot x\n"), PlotError);
  EXPECT_NE(programs[1].run("set terminal svg\nplot x\n").find("</svg>"), std::string::npos);
}

// gnuplot writes the first figures' SVG while the script of the later ones
// is still coming: neither side may wait for the other.
TEST(RenderSvgs, ManyLargeFiguresPassThroughThePipes) {
  std::vector<Figure> figures(6, line_figure());
  for (std::size_t i = 0; i < figures.size(); ++i) {
    figures[i].id = "large" + std::to_string(i);
    figures[i].series[0].x = range(20000, 1e-3);
    figures[i].series[0].y = figures[i].series[0].x;
  }
  const std::vector<std::string> svg = render_svgs(figures);
  ASSERT_EQ(svg.size(), figures.size());
  for (const std::string& s : svg) EXPECT_EQ(longest_path(s), 20000u);
}

// Each case spoils one field of a valid figure, and the message must contain the text in what, so
// a rejection for some other reason does not pass.
TEST(RenderSvg, IncompleteFiguresAreRejected) {
  struct Case {
    const char* what;
    void (*spoil)(Figure&);
  };
  const Case cases[] = {
      {"no title", [](Figure& f) { f.title.clear(); }},
      {"no x axis label", [](Figure& f) { f.x.label.clear(); }},
      {"no unit on the y axis", [](Figure& f) { f.y.unit.clear(); }},
      {"series 'z = 0' has coordinates of different lengths", [](Figure& f) { f.series[0].y.pop_back(); }},
      {"band 'investment zero' has coordinates", [](Figure& f) { f.bands[0].upper.pop_back(); }},
      {"colour 'red' is not #rrggbb", [](Figure& f) { f.series[1].color = "red"; }},
      {"colour '#12345' is not #rrggbb", [](Figure& f) { f.markers[0].color = "#12345"; }},
      {"span 'constraint binds' is not between finite x", [](Figure& f) { f.spans[0].to = INFINITY; }},
  };
  for (const Case& c : cases) {
    Figure f = line_figure();
    c.spoil(f);
    try {
      // Building the script is enough to trigger the checks, so these cases need no gnuplot
      // process.
      gnuplot_script(f);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}

TEST(RunGnuplot, FailuresAreOneClearLine) {
  try {
    render_svg(line_figure(), {.executable = "/nonexistent/gnuplot"});
    ADD_FAILURE() << "no error";
  } catch (const PlotError& e) {
    EXPECT_STREQ(
        e.what(),
        "gnuplot not found ('/nonexistent/gnuplot'): install Debian's gnuplot-nox to draw the figures");
  }
  EXPECT_THROW(
      {
        try {
          // The data block $nodata is never defined, so gnuplot itself starts properly and then
          // fails on the plot command.
          run_gnuplot("set terminal svg\nplot $nodata using 1:2\n");
        } catch (const PlotError& e) {
          EXPECT_NE(std::string(e.what()).find("gnuplot failed: "), std::string::npos);
          EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
          // EXPECT_THROW has to see the exception as well. Without the rethrow the inner handler
          // would swallow it and the test would fail.
          throw;
        }
      },
      PlotError);
  EXPECT_THROW(inline_svg("no picture", "f", "t"), PlotError);
}

}  // namespace
}  // namespace torvale::plot
