/*
 * Turns a Figure into the text of one self-contained gnuplot script, rejecting incomplete or
 * inconsistent figures along the way. Settings, objects and datablocks go straight into the script
 * as the elements are walked, while the plot clauses gather in a separate list, because a
 * datablock must be defined before the single plot command that names it. The small helpers return
 * fragments of gnuplot syntax or throw through require(). Since the script begins by resetting the
 * session and ends by closing its output, draw_together() can send several to one program without
 * one figure's settings or data reaching the next.
 */
#include "plot/gnuplot_script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace torvale::plot {
namespace {

void require(bool ok, const Figure& f, const std::string& what) {
  if (!ok) throw std::invalid_argument("figure '" + f.title + "': " + what);
}

// A gnuplot single-quoted string: no escapes inside, a quote is doubled, and
// a line break would end the command.
std::string quoted(std::string_view text) {
  // For example, k's path becomes 'k''s path'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "''";
    else if (c == '\n' || c == '\r')
      out += ' ';
    else
      out += c;
  }
  return out + "'";
}

// Shortest text that reads back as the same double; undefined for gnuplot
// when not finite.
std::string number(double v) {
  // Infinities are written as NaN as well, so either leaves a gap in the data.
  if (!std::isfinite(v)) return "NaN";
  // The shortest form of a double takes at most 24 characters, so the buffer cannot overflow and
  // ec needs no check.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// The checked colour in gnuplot's rgb notation, empty for gnuplot's choice.
std::string rgb(const Figure& f, const std::string& c) {
  if (c.empty()) return "";
  // Only hex digits pass, so the colour can stand between single quotes without going through
  // quoted().
  bool ok = c.size() == 7 && c[0] == '#';
  for (std::size_t i = 1; ok && i < c.size(); ++i) {
    const char h = c[i];
    ok = (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
  }
  require(ok, f, "colour '" + c + "' is not #rrggbb");
  return "rgb '" + c + "'";
}

// Brings its own leading space, so that an empty colour adds nothing to the plot clause.
std::string line_color(const Figure& f, const std::string& c) {
  const std::string colour = rgb(f, c);
  return colour.empty() ? "" : " lc " + colour;
}

std::string axis_label(const Figure& f, const Axis& a, const char* name) {
  require(!a.label.empty(), f, std::string("no ") + name + " axis label");
  require(!a.unit.empty(), f, std::string("no unit on the ") + name + " axis");
  return quoted(a.label + " (" + a.unit + ")");
}

// A star leaves that end to autoscaling: a minimum of 0 with no maximum gives [0:*].
std::string range(const Axis& a) {
  std::string r = "[";
  r += a.min ? number(*a.min) : "*";
  r += ':';
  r += a.max ? number(*a.max) : "*";
  r += ']';
  return r;
}

// notitle has to be explicit, since gnuplot otherwise makes up a key entry from the plot clause
// itself.
std::string title(const std::string& label) { return label.empty() ? " notitle" : " title " + quoted(label); }

// Both values must be finite at the same index, because a point needs both. y is indexed by x's
// length, so callers compare the lengths first.
bool any_finite(std::span<const double> x, std::span<const double> y) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) return true;
  }
  return false;
}

// A datablock of columns of equal length, one row per point.
void datablock(std::string& s, const std::string& name, std::vector<std::span<const double>> cols) {
  // The first column sets the number of rows; cols must not be empty, and the others must be at
  // least as long.
  s += name + " << EOD\n";
  for (std::size_t i = 0; i < cols[0].size(); ++i) {
    for (std::size_t c = 0; c < cols.size(); ++c) {
      if (c) s += ' ';
      s += number(cols[c][i]);
    }
    s += '\n';
  }
  s += "EOD\n";
}

// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx. An é is C3 A9: C3 masks to C0 and counts, A9 masks
  // to 80 and does not, which gives 1.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Keys placed inside the plot are opaque, so that lines behind them do not run through the
// entries. For below, gnuplot_script() adds the columns and the margin once it knows the entries.
const char* key_place(KeyPlace k) {
  switch (k) {
    case KeyPlace::top_right:
      return "set key top right opaque box";
    case KeyPlace::top_left:
      return "set key top left opaque box";
    case KeyPlace::bottom_right:
      return "set key bottom right opaque box";
    case KeyPlace::bottom_left:
      return "set key bottom left opaque box";
    case KeyPlace::outside:
      return "set key outside right top vertical box";
    case KeyPlace::below:
      return "set key below center horizontal box";
    case KeyPlace::none:
      break;
  }
  return "unset key";
}

}  // namespace

std::string gnuplot_script(const Figure& f) {
  // Checked first, as every later message names the figure by its title.
  require(!f.title.empty(), f, "no title");
  require(f.width > 0 && f.height > 0, f, "no size");
  std::string s;
  s += "reset session\nset encoding utf8\n";
  // noenhanced keeps characters such as _ and ^ in labels literal instead of turning them into
  // subscripts and superscripts.
  s += "set terminal svg size " + std::to_string(f.width) + "," + std::to_string(f.height) +
       " fixed noenhanced font 'sans,12' background '#ffffff'\n";
  s += "set title " + quoted(f.title) + "\n";
  s += "set xlabel " + axis_label(f, f.x, "x") + "\n";
  s += "set ylabel " + axis_label(f, f.y, "y") + "\n";
  s += "set xrange " + range(f.x) + "\nset yrange " + range(f.y) + "\n";
  s += "set grid lc rgb '#e0e0e0'\nset border lw 1\n";
  s += std::string(key_place(f.key)) + "\n";
  if (f.pad) s += "set offsets graph 0.04, graph 0.04, graph 0.06, graph 0.06\n";

  // One clause per element, in drawing order: later ones are painted over earlier ones.
  std::vector<std::string> plots;
  std::vector<std::string> titles;  // the key's entries
  // Span key entries and markers do not count, since they give gnuplot no point to scale the axes
  // by.
  std::size_t drawn = 0;            // plot elements with data
  for (std::size_t i = 0; i < f.spans.size(); ++i) {
    const Span& sp = f.spans[i];
    require(std::isfinite(sp.from) && std::isfinite(sp.to), f,
            "span '" + sp.label + "' is not between finite x");
    require(sp.opacity >= 0.0 && sp.opacity <= 1.0, f, "span '" + sp.label + "' opacity outside [0, 1]");
    // The rectangle's fc needs a value, so an empty colour falls back to the default here.
    const std::string c = rgb(f, sp.color.empty() ? "#fdd0a2" : sp.color);
    const std::string fill = " fs transparent solid " + number(sp.opacity) + " noborder";
    // The ends may come in either order: from 3 to 1 shades 1 to 3. Graph coordinates 0 and 1
    // cover the full height whatever the y range.
    s += "set object " + std::to_string(i + 1) + " rect from " + number(std::min(sp.from, sp.to)) +
         ", graph 0 to " + number(std::max(sp.from, sp.to)) + ", graph 1 behind fc " + c + fill + "\n";
    // A rectangle has no entry in the key: an empty plot of the same look gives it one.
    if (!sp.label.empty()) {
      plots.push_back("keyentry with boxes" + fill + " lc " + c + title(sp.label));
      titles.push_back(sp.label);
    }
  }
  for (std::size_t i = 0; i < f.bands.size(); ++i) {
    const Band& b = f.bands[i];
    // Must precede any_finite() and datablock(), which index every column by x's length.
    require(b.lower.size() == b.x.size() && b.upper.size() == b.x.size(), f,
            "band '" + b.label + "' has coordinates of different lengths");
    require(b.opacity >= 0.0 && b.opacity <= 1.0, f, "band '" + b.label + "' opacity outside [0, 1]");
    const std::string c = line_color(f, b.color);
    // Skipped only after the checks, so a bad colour or opacity throws even when the band has no
    // data.
    if (!any_finite(b.x, b.lower) || !any_finite(b.x, b.upper)) continue;
    const std::string name = "$band" + std::to_string(i);
    datablock(s, name, {b.x, b.lower, b.upper});
    ++drawn;
    plots.push_back(name + " using 1:2:3 with filledcurves fs transparent solid " + number(b.opacity) +
                    " noborder" + c + title(b.label));
    if (!b.label.empty()) titles.push_back(b.label);
  }
  for (std::size_t i = 0; i < f.bars.size(); ++i) {
    const Bars& b = f.bars[i];
    require(b.y.size() == b.x.size(), f, "bars '" + b.label + "' have coordinates of different lengths");
    require(b.width > 0.0, f, "bars '" + b.label + "' have no width");
    const std::string c = line_color(f, b.color);
    if (!any_finite(b.x, b.y)) continue;
    const std::string name = "$bars" + std::to_string(i);
    datablock(s, name, {b.x, b.y});
    ++drawn;
    // The parentheses make the width a constant in units of x; a bare number would be read as a
    // column.
    plots.push_back(name + " using 1:2:(" + number(b.width) +
                    ") with boxes fs solid 0.8 border lc rgb '#636363'" + c + title(b.label));
    if (!b.label.empty()) titles.push_back(b.label);
  }
  for (std::size_t i = 0; i < f.series.size(); ++i) {
    const Series& l = f.series[i];
    require(l.y.size() == l.x.size(), f, "series '" + l.label + "' has coordinates of different lengths");
    // The index counts every series, so one without data or with its own colour still uses up its
    // turn and the others keep theirs. The ninth series (i = 8) starts again at the first colour.
    const std::string c = line_color(f, l.color.empty() ? kPalette[i % std::size(kPalette)] : l.color);
    if (!any_finite(l.x, l.y)) continue;
    const std::string name = "$series" + std::to_string(i);
    datablock(s, name, {l.x, l.y});
    const char* with = l.style == Style::lines    ? "lines"
                       : l.style == Style::points ? "points pt 7 ps 0.6"
                                                  : "linespoints pt 7 ps 0.6";
    ++drawn;
    plots.push_back(name + " using 1:2 with " + with + " lw " + number(l.width) + (l.dashed ? " dt 2" : "") +
                    c + title(l.label));
    if (!l.label.empty()) titles.push_back(l.label);
  }
  for (std::size_t i = 0; i < f.markers.size(); ++i) {
    const Marker& m = f.markers[i];
    require(std::isfinite(m.x), f, "marker '" + m.label + "' is not at a finite x");
    const std::string c = rgb(f, m.color);
    const std::string at = number(m.x);
    // x is in data units and y in graph units, so the line runs from bottom to top for any y
    // range.
    s += "set arrow " + std::to_string(i + 1) + " from " + at + ", graph 0 to " + at +
         ", graph 1 nohead front lw 1.5 dt 2" + (c.empty() ? "" : " lc " + c) + "\n";
    if (!m.label.empty()) {
      s += "set label " + std::to_string(i + 1) + " " + quoted(m.label) + " at " + at +
           ", graph 0.97 left offset 0.4,0 front" + (c.empty() ? "" : " tc " + c) + "\n";
    }
  }
  if (f.key == KeyPlace::below) {
    // gnuplot's svg terminal leaves too little room below the plot for a key
    // there: the x label's two lines, the key's rows and its box. Two
    // columns of entries fit across a figure when no entry is longer than
    // about a 24th of its width in characters; otherwise one.
    std::size_t longest = 0;
    for (const std::string& t : titles) longest = std::max(longest, characters(t));
    // At width 640, a longest entry of 26 characters gives 624 and two columns; 27 gives 648 and
    // one.
    const std::size_t columns = longest * 24 <= static_cast<std::size_t>(f.width) ? 2 : 1;
    // The division rounds up: five entries in two columns take three rows, for a margin of 7
    // character heights.
    s += "set key maxcols " + std::to_string(columns) + "\nset bmargin " +
         std::to_string(4 + (titles.size() + columns - 1) / columns) + "\n";
  }
  if (drawn == 0) {
    // gnuplot refuses a plot without a defined point: the frame alone.
    s += "set label 'no data' at graph 0.5, graph 0.5 center front\n";
    // Without points there is nothing to autoscale, so this replaces the earlier range unless both
    // ends were given.
    if (!f.x.min || !f.x.max) s += "set xrange [0:1]\n";
    if (!f.y.min || !f.y.max) s += "set yrange [0:1]\n";
    plots.insert(plots.begin(), "NaN notitle");  // keyentry alone trips an assertion of gnuplot 5.4
  }
  s += "plot ";
  // Everything goes into one plot command, continued over lines by backslashes, because a second
  // plot would start another picture. The list is never empty here: either something was drawn or
  // the NaN clause was inserted.
  for (std::size_t i = 0; i < plots.size(); ++i) {
    if (i) s += ", \\\n     ";
    s += plots[i];
  }
  s += "\nunset output\n";
  return s;
}

}  // namespace torvale::plot
