#pragma once
// gnuplot's SVG document made fit to stand inside an HTML page beside others.
#include <string>
#include <string_view>

namespace torvale::plot {

// Drops the XML prolog and anything before <svg, sets the <title>, and
// prefixes every id (and every reference "#id" to it) with "prefix-", so
// several figures on one page keep their ids apart. Throws PlotError when the
// text holds no <svg> element.
std::string inline_svg(std::string_view svg, std::string_view prefix, std::string_view title);

// Text for HTML element content and attribute values.
std::string escape_html(std::string_view text);

}  // namespace torvale::plot
