#include "toolbox/settings.hpp"

#include <limits>
#include <string>

#include "toolbox/free_form.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/printable.hpp"
#include "toolbox/text_file.hpp"

namespace torvale::toolbox {
namespace {

// Only the first 256 characters of a line count, and a not-found message is
// built in a buffer of the same size.
constexpr std::size_t kLineLength = 256;
constexpr std::size_t kMessageLength = 256;

[[noreturn]] void reject(std::string_view file, std::string_view name, const std::string& what) {
  std::string msg(file);
  msg += ": setting ";
  msg += name;
  msg += ": ";
  msg += what;
  throw InputError(msg);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads the next line into line, keeping its first kLineLength characters and
// dropping the rest and the line end (LF or CR LF). False at the end of the file.
bool next_line(TextFile& in, std::string& line) {
  line.clear();
  int c = in.get();
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (line.size() <= kLineLength) line.push_back(static_cast<char>(c));  // one past, to see a CR
    c = in.get();
  }
  if (line.size() <= kLineLength && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLineLength) line.resize(kLineLength);
  return true;
}

// Outcome of the scan of the file for "name=".
enum class Scan { NoFile, Missing, Found };

Scan find_setting(std::string_view name, std::string_view file, std::string& value_text) {
  std::string key(name.substr(0, name.find_last_not_of(' ') + 1));
  key += '=';
  TextFile in;
  if (!in.open(std::string(file))) return Scan::NoFile;
  if (key.size() > kLineLength) return Scan::Missing;  // no line of 256 columns can hold it
  std::string line;
  while (next_line(in, line)) {
    if (line.compare(0, key.size(), key) == 0) {  // the first matching line wins
      value_text = line.substr(key.size());
      return Scan::Found;
    }
  }
  return Scan::Missing;
}

// One item of free-form input: leading blanks skipped, ended by a blank, a
// comma, a slash or the end of the text.
enum class Item { Value, Empty };

Item next_item(std::string_view text, std::string_view file, std::string_view name, std::string_view& item) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i == text.size()) reject(file, name, "no value after \"=\"");
  if (text[i] == ',' || text[i] == '/') return Item::Empty;  // the value stays as it was
  std::size_t j = i;
  while (j < text.size() && !is_blank(text[j]) && text[j] != ',' && text[j] != '/') ++j;
  item = text.substr(i, j - i);
  return Item::Value;
}

std::int32_t to_integer(std::string_view item, std::string_view file, std::string_view name) {
  std::size_t i = 0;
  const bool negative = item[0] == '-';
  if (item[0] == '+' || item[0] == '-') i = 1;
  if (i == item.size()) reject(file, name, in_quotes(item) + " is not an integer");
  long long v = 0;
  constexpr long long kLimit = 1LL + std::numeric_limits<std::int32_t>::max();
  for (; i < item.size(); ++i) {
    if (!is_digit(item[i])) reject(file, name, in_quotes(item) + " is not an integer");
    v = 10 * v + (item[i] - '0');
    if (v > kLimit) break;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min())
    reject(file, name, in_quotes(item) + " does not fit a 32-bit integer");
  return static_cast<std::int32_t>(v);
}

double to_real(std::string_view item, std::string_view file, std::string_view name) {
  double v = 0.0;
  switch (read_real(item, v)) {
    case RealItem::Ok:
      break;
    case RealItem::NotANumber:
      reject(file, name, in_quotes(item) + " is not a number");
    case RealItem::TooLarge:
      reject(file, name, in_quotes(item) + " is too large for a double");
  }
  return v;
}

bool to_logical(std::string_view item, std::string_view file, std::string_view name) {
  std::size_t i = item[0] == '.' ? 1 : 0;
  if (i == item.size()) reject(file, name, in_quotes(item) + " is not a logical value (T or F)");
  const char c = item[i];
  if (c != 'T' && c != 't' && c != 'F' && c != 'f')
    reject(file, name, in_quotes(item) + " is not a logical value (T or F)");
  // .TRUE., true, Tx: letters and periods may follow the T or F.
  for (std::size_t k = i + 1; k < item.size(); ++k)
    if (!is_letter(item[k]) && item[k] != '.')
      reject(file, name, in_quotes(item) + " is not a logical value (T or F)");
  return c == 'T' || c == 't';
}

std::string not_found(std::string_view name, std::string_view file, std::string_view middle,
                      std::string_view tail) {
  std::string msg("Variable ");
  msg += name;
  msg += middle;
  msg += file;
  msg += tail;
  if (msg.size() > kMessageLength) msg.resize(kMessageLength);
  return msg;
}

// The lookup common to the three readers. convert reads the item into value.
template <class T, class Convert>
Lookup lookup(std::string_view name, std::string_view file, T& value, MessageBox& box, T missing,
              std::string_view middle, std::string_view tail, Convert convert) {
  std::string text;
  const Scan s = find_setting(name, file, text);
  if (s == Scan::NoFile) {
    box.show("Error", "File not found");
    return Lookup::NoFile;
  }
  if (s == Scan::Missing) {
    value = missing;
    box.show("Error", not_found(name, file, middle, tail));
    return Lookup::Missing;
  }
  std::string_view item;
  if (next_item(text, file, name, item) == Item::Empty) return Lookup::Empty;
  value = convert(item, file, name);
  return Lookup::Found;
}

}  // namespace

Lookup GETD(std::string_view name, std::string_view file, double& value, MessageBox& box) {
  return lookup(name, file, value, box, -1.0, " not found in file ", "!", to_real);
}

Lookup GETI(std::string_view name, std::string_view file, std::int32_t& value, MessageBox& box) {
  return lookup(name, file, value, box, std::int32_t{-1}, " not found in File ", " !", to_integer);
}

Lookup GETL(std::string_view name, std::string_view file, bool& value, MessageBox& box) {
  return lookup(name, file, value, box, true, " not found in File ", " !", to_logical);
}

}  // namespace torvale::toolbox
