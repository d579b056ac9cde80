/*
 * Turns a standalone SVG document into a fragment for an HTML page. It cuts out the svg element,
 * collects the ids declared in it, copies the text once while prefixing them, and last puts in the
 * escaped title. All of this matches text patterns and parses no XML, so an id is seen only in the
 * quoted forms searched for.
 */
#include "plot/inline_svg.hpp"

#include <cstddef>
#include <set>

#include "plot/gnuplot.hpp"

namespace torvale::plot {

// Appends to a separate string, so the ampersands of the entities it writes are not escaped again.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The ids declared as id='x' or id="x".
std::set<std::string, std::less<>> declared_ids(std::string_view s) {
  std::set<std::string, std::less<>> ids;
  // The leading space keeps names that merely end in id, such as data-id, from matching.
  for (std::size_t p = s.find(" id="); p != std::string_view::npos; p = s.find(" id=", p + 1)) {
    const std::size_t open = p + 4;
    if (open >= s.size() || (s[open] != '\'' && s[open] != '"')) continue;
    const std::size_t close = s.find(s[open], open + 1);
    if (close == std::string_view::npos) break;
    ids.emplace(s.substr(open + 1, close - open - 1));
  }
  return ids;
}

}  // namespace

std::string inline_svg(std::string_view svg, std::string_view prefix, std::string_view title) {
  const std::size_t start = svg.find("<svg");
  // The last closing tag is taken, so a nested svg element stays inside the cut.
  const std::size_t end = svg.rfind("</svg>");
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) {
    throw PlotError("gnuplot printed no SVG");
  }
  const std::string_view body = svg.substr(start, end + 6 - start);
  const auto ids = declared_ids(body);
  const std::string pre = std::string(prefix) + "-";

  // One pass: an id declaration or a "#id" reference to a declared id gets
  // the prefix; everything else is copied.
  std::string out;
  out.reserve(body.size() + 64);
  for (std::size_t i = 0; i < body.size();) {
    const bool decl =
        body.compare(i, 4, " id=") == 0 && i + 5 < body.size() && (body[i + 4] == '\'' || body[i + 4] == '"');
    // A reference counts only after a quote or an opening parenthesis, as in '#a' or url(#a).
    const bool ref =
        body[i] == '#' && i > 0 && (body[i - 1] == '\'' || body[i - 1] == '"' || body[i - 1] == '(');
    if (decl || ref) {
      const std::size_t name = decl ? i + 5 : i + 1;
      std::size_t stop = name;
      while (stop < body.size() && body[stop] != '\'' && body[stop] != '"' && body[stop] != ')') ++stop;
      // The lookup leaves colours alone: '#ffffff' looks like a reference but is copied as it is
      // unless an id of that name was declared.
      if (ids.contains(body.substr(name, stop - name))) {
        out.append(body.substr(i, name - i)).append(pre).append(body.substr(name, stop - name));
        i = stop;
        continue;
      }
    }
    out += body[i++];
  }

  const std::string caption = "<title>" + escape_html(title) + "</title>";
  const std::size_t t0 = out.find("<title>");
  const std::size_t t1 = out.find("</title>");
  if (t0 != std::string::npos && t1 != std::string::npos && t1 > t0) {
    out.replace(t0, t1 + 8 - t0, caption);
  } else {
    // With no title to replace, the caption goes in right after the first '>', which closes the
    // svg start tag.
    out.insert(out.find('>') + 1, caption);
  }
  return out;
}

}  // namespace torvale::plot
