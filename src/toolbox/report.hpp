#pragma once
// Report notation: the edit fields A, Aw, Iw, Lw, Fw.d, Ew.d and Ew.dEe.
// Each field is written exactly w characters wide (A: the text's own length),
// right-justified, with w asterisks when the value does not fit; a value that
// is not a number prints as "NaN" right-justified, an infinity as "Inf" or
// "-Inf" (asterisks when the word does not fit).
//
// Real fields are rounded to the nearest decimal of the stored double, an
// exact tie to even (0.125 in F6.2 is "  0.12"). A negative value that rounds
// to zero keeps its minus sign ("-0.00"); negative zero prints as zero. The
// digits do not depend on the locale. Ew.d needs d >= 1, else asterisks.
//
// The put* forms write into a caller buffer of at least w characters and do
// not allocate; they serve the trace file written inside the objective.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvale::report {

std::string A(std::string_view text);              // A: full length
std::string A(int w, std::string_view text);       // Aw
std::string I(int w, long long value);             // Iw
std::string L(int w, bool value);                  // Lw
std::string F(int w, int d, double value);         // Fw.d
std::string E(int w, int d, double value);         // Ew.d
std::string E(int w, int d, int e, double value);  // Ew.dEe

void putI(char* out, int w, long long value);
void putF(char* out, int w, int d, double value);
void putE(char* out, int w, int d, int e, double value);  // e = 0 means Ew.d

// A repeated real field such as 5F10.6 applied to a list of values: when the
// fields run out the output continues on a new line with the layout started
// again, so seven values give a line of five fields and a line of two. An
// empty list gives one empty line, as a write of no values ends one line.
// count must be at least 1 (std::invalid_argument otherwise).
enum class Kind { F, E };
struct RealField {
  Kind kind;
  int w;
  int d;
  int e = 0;  // exponent digits of Ew.dEe; 0 for Ew.d
};
std::vector<std::string> repeat(int count, RealField field, std::span<const double> values);

// A line written without a layout: one blank, then the text.
std::string free_form(std::string_view text);

}  // namespace torvale::report
