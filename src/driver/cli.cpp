/*
 * Turns the program's arguments into a CommandLine and holds the help and version texts. CLI11
 * only splits the arguments: flags go straight into their variables, while the value of an option
 * is first kept as a string and converted afterwards by a parser here, which words its own
 * refusals. Bad input leaves as an InputError, whether CLI11 rejected it (explain rewords that),
 * it was left over as unknown, or a parser refused its value. The order matters: parse, reject
 * leftovers, convert the values, and only then compare options with each other.
 */
#include "driver/cli.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "toolbox/input_error.hpp"
#include "toolbox/printable.hpp"

#ifndef TORVALE_VERSION
#error "TORVALE_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace torvale::driver {

namespace {

// Seeds of the congruential generators lie in 1 .. 2^31-2.
constexpr long long kMaxSeed = 2147483646LL;

// The value of `flag`, a whole number from 1 to most.
long long whole_number(const std::string& flag, const std::string& s, long long most) {
  char* end = nullptr;
  // strtoll sets errno when a number overflows but does not clear it on success, so an ERANGE left
  // by an earlier call would make a good number look too large.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // Empty text needs its own test, because end then points at the terminator just as it does after
  // a complete number. "12x" is refused since end stops at the x, and a number beyond long long
  // comes back clamped with ERANGE set.
  if (s.empty() || *end != '\0' || errno == ERANGE || v < 1 || v > most)
    throw InputError(flag + ": " + toolbox::in_quotes(s) + " is not a whole number from 1 to " +
                     std::to_string(most));
  return v;
}

// The narrowing loses nothing: whole_number lets through at most 2147483646, which fits a signed
// 32-bit integer. Both 0 and 2147483647 are refused.
std::int32_t parse_seed(const std::string& s) {
  return static_cast<std::int32_t>(whole_number("--seed", s, kMaxSeed));
}

// The limit is inclusive, so 1024 passes and 1025 does not. 0 is refused too: asking for every
// core is done by leaving the option out.
int parse_threads(const std::string& s) {
  return static_cast<int>(whole_number("--threads", s, kMaxThreads));
}

// "auto" returns the default bounds with automatic set. Otherwise the two numbers are returned and
// automatic keeps its initial false, so "0.5,1.5" gives lo 0.5, hi 1.5.
KDomain parse_kdomain(const std::string& s) {
  if (s == "auto") return {0.2, 2.0, true};
  // Builds the exception without throwing it, so that the refusals below share one message.
  const auto bad = [&]() -> InputError {
    return InputError("--kdomain: " + toolbox::in_quotes(s) +
                      " is not auto or two multiples LO,HI of the steady state with 0 < LO < 1 < HI");
  };
  // Only the first comma splits. "0.5,1.5,2" becomes "0.5" and "1.5,2", and the second part is
  // then refused because strtod stops at its comma.
  const std::size_t comma = s.find(',');
  if (comma == std::string::npos) throw bad();
  double v[2];
  const std::string part[2] = {s.substr(0, comma), s.substr(comma + 1)};
  for (int i = 0; i < 2; ++i) {
    char* end = nullptr;
    errno = 0;
    v[i] = std::strtod(part[i].c_str(), &end);
    // strtod also reads "inf" and "nan". HI has no upper limit in the range test below, so without
    // isfinite "0.5,inf" would pass as a domain.
    if (part[i].empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v[i])) throw bad();
  }
  // Strict on both sides of 1, so the steady state lies inside the domain and not on its edge:
  // "1,2" and "0.5,1" are both refused.
  if (!(v[0] > 0.0 && v[0] < 1.0 && v[1] > 1.0)) throw bad();
  return {v[0], v[1]};
}

// A number strictly inside (0, 1) for `option`, described as `what` in its message.
double parse_fraction(const char* option, const std::string& s, const char* what) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  // The range is written as the negation of what is accepted, so that a nan, for which both
  // comparisons are false, is refused as well. The ends 0 and 1 are outside.
  if (s.empty() || *end != '\0' || errno == ERANGE || !(v > 0.0 && v < 1.0))
    throw InputError(std::string(option) + ": " + toolbox::in_quotes(s) + " is not " + what);
  return v;
}

double parse_tolerance(const std::string& s) {
  return parse_fraction("--verify-tolerance", s,
                        "a relative difference inside (0, 1), such as 0.005 for half a percent");
}

// The value is the error itself and not its base-ten logarithm: "1e-6" is accepted, "-6" is
// refused.
double parse_accuracy(const std::string& s) {
  return parse_fraction("--accuracy", s, "a largest Euler-equation error inside (0, 1), such as 1e-6");
}

// SHOCK,PERIODS or SHOCK,PERIODS,PATHS; empty: the defaults.
irf::IrfOptions parse_irf(const std::string& s) {
  // Begins with the defaults of IrfOptions, so whatever the text leaves out keeps them: "1,40"
  // sets the shock and the periods and does not touch paths.
  irf::IrfOptions opt;
  if (s.empty()) return opt;
  const auto bad = [&](const std::string& why) {
    return InputError("--irf: " + toolbox::in_quotes(s) + " is not SHOCK,PERIODS or SHOCK,PERIODS,PATHS" +
                      (why.empty() ? std::string() : ": " + why));
  };
  std::vector<std::string> part;
  std::size_t from = 0;
  // Cuts the text at each comma, and the piece after the last one is added below. "1,40,500" gives
  // three pieces; "1," gives "1" and an empty piece, which whole then refuses.
  for (std::size_t comma; (comma = s.find(',', from)) != std::string::npos; from = comma + 1)
    part.push_back(s.substr(from, comma - from));
  part.push_back(s.substr(from));
  // A shock alone is refused too: the value is either left out altogether or names at least the
  // shock and the periods.
  if (part.size() < 2 || part.size() > 3) throw bad("");
  char* end = nullptr;
  errno = 0;
  opt.shock = std::strtod(part[0].c_str(), &end);
  if (part[0].empty() || *end != '\0' || errno == ERANGE) throw bad("the shock is no number");
  // Reads t into v and leaves v untouched on failure. The upper bound, the same for periods and
  // paths, is tested before the narrowing to int. Zero passes here and is left to irf::check. The
  // variable end is shared with the reading of the shock above.
  const auto whole = [&](const std::string& t, int& v) {
    errno = 0;
    const long long n = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0' || errno == ERANGE || n < 0 || n > irf::kMostPaths) return false;
    v = static_cast<int>(n);
    return true;
  };
  if (!whole(part[1], opt.periods)) throw bad("the periods are no whole number");
  if (part.size() == 3 && !whole(part[2], opt.paths)) throw bad("the paths are no whole number");
  // The burn-in is the run's, checked with the settings.
  irf::IrfOptions shape = opt;
  // Zeroed in the copy alone; the options returned keep the burn_in they started with.
  shape.burn_in = 0;
  const std::string why = irf::check(shape);
  // irf::check answers with the reason for a refusal, and an empty text means that it accepts the
  // options.
  if (!why.empty()) throw bad(why);
  return opt;
}

// Tests only that there is a name; nothing is opened here. --start passes through it as well, so
// "global" and "perturbation" come back as plain text, to be told apart from file names by
// comparison with kGlobal and kPerturbation.
std::string parse_name(const std::string& option, const std::string& s) {
  if (s.empty()) throw InputError(option + ": the file name is empty");
  return s;
}

// What must follow each option that takes a value, and its check of a value.
struct Valued {
  // Written with its dashes, because explain compares it with the beginning of CLI11's message and
  // with the raw arguments.
  const char* name;
  const char* follows;
  // Called for its exception alone: the table's functions drop the parsed value. They capture
  // nothing, which is what lets a lambda become a plain function pointer.
  void (*check)(const std::string&);
};
// A new option that requires a value needs a row here besides its add_option call, or a missing
// value is reported in CLI11's words. --irf has no row because its value may be left out.
const Valued kValued[] = {
    {"--seed", "a seed", [](const std::string& s) { parse_seed(s); }},
    {"--threads", "a number of threads", [](const std::string& s) { parse_threads(s); }},
    {"--start", "global, perturbation or a file", [](const std::string& s) { parse_name("--start", s); }},
    {"--json", "a file name", [](const std::string& s) { parse_name("--json", s); }},
    {"--kdomain", "LO,HI or auto", [](const std::string& s) { parse_kdomain(s); }},
    {"--verify-tolerance", "a relative difference", [](const std::string& s) { parse_tolerance(s); }},
    {"--accuracy", "a largest Euler-equation error", [](const std::string& s) { parse_accuracy(s); }},
    {"--report", "a file name", [](const std::string& s) { parse_name("--report", s); }},
};

// CLI11's own errors in the words torvale has always used.
[[noreturn]] void explain(const CLI::ParseError& e, const std::vector<std::string>& args) {
  // CLI11's kinds of error are told apart by their text, so the comparisons below depend on its
  // wording. A message that matches none of them is passed on unchanged at the end.
  const std::string what = e.what();
  // A flag given a value (--batch=1) is no argument torvale knows.
  if (what.find("was given a disallowed flag override") != std::string::npos) {
    // The message is taken to begin with the flag's name without dashes: "batch" becomes
    // "--batch=", and the argument that starts so, such as --batch=1, is quoted whole. If no
    // argument matches, the code goes on to the tests below.
    const std::string name = "--" + what.substr(0, what.find(' ')) + "=";
    for (const std::string& a : args)
      if (a.rfind(name, 0) == 0)
        throw InputError("unknown argument " + toolbox::in_quotes(a) + " (see torvale --help)");
  }
  for (const Valued& v : kValued) {
    if (what.rfind(std::string(v.name) + ":", 0) != 0) continue;
    // "--seed=" hands the option an empty value, which it then rejects.
    for (const std::string& a : args)
      if (a == std::string(v.name) + "=") v.check("");
    // Reached only when the option stood without a value. After "--seed=" the check above has
    // already thrown, since each parser in the table refuses empty text.
    throw InputError(std::string(v.name) + ": " + v.follows + " must follow");
  }
  throw InputError(what);
}

}  // namespace

// --help and --version only set their flags and cut nothing short, so a wrong argument beside them
// still throws. Values are converted in the order of the code below, not of the command line; of
// two bad values, the one converted first is reported.
CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  CLI::App app;
  app.set_help_flag();  // --help is torvale's own text
  // Unknown arguments are collected instead of raising CLI11's own error, so that they can be
  // refused after the parse in torvale's words.
  app.allow_extras(true);
  // With the override disabled, a flag given a value, as in --help=1, is a parse error, which
  // explain turns into the message for an unknown argument.
  app.add_flag("-h,--help", cl.help)->disable_flag_override();
  app.add_flag("--version", cl.version)->disable_flag_override();
  app.add_flag("--batch", cl.batch)->disable_flag_override();
  app.add_flag("--stats", cl.stats)->disable_flag_override();
  app.add_flag("--progress", cl.progress)->disable_flag_override();
  app.add_flag("--fast", cl.fast)->disable_flag_override();
  bool no_verify = false;
  app.add_flag("--no-verify", no_verify)->disable_flag_override();
  // The options below are bound to these strings by reference and write to them during the parse,
  // so they must live until it is over.
  std::string seed, threads, start, json, kdomain, report, tolerance, accuracy, irf;
  // "--seed 1 --seed 2" yields 2. The earlier values are dropped before any parser here sees them,
  // so "--seed x --seed 2" is accepted too.
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  app.add_option("--seed", seed)->multi_option_policy(last);
  app.add_option("--threads", threads)->multi_option_policy(last);
  app.add_option("--start", start)->multi_option_policy(last);
  app.add_option("--json", json)->multi_option_policy(last);
  app.add_option("--kdomain", kdomain)->multi_option_policy(last);
  app.add_option("--report", report)->multi_option_policy(last);
  app.add_option("--verify-tolerance", tolerance)->multi_option_policy(last);
  app.add_option("--accuracy", accuracy)->multi_option_policy(last);
  // Takes no value or one. A bare --irf leaves the string empty, which parse_irf reads as a
  // request for the defaults.
  app.add_option("--irf", irf)->expected(0, 1)->multi_option_policy(last);

  // The arguments without the program's name, kept for explain to quote. With argc 0 there is no
  // name to skip, and the range stays empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // explain does not return, so the lines after the try block run only when the parse succeeded.
    explain(e, args);
  }
  if (!app.remaining().empty())
    throw InputError("unknown argument " + toolbox::in_quotes(app.remaining().front()) +
                     " (see torvale --help)");
  // count tells an absent option from one given an empty value: the first leaves its optional
  // unset, the second reaches the parser and is refused there, except for --irf.
  if (app.count("--seed")) cl.seed = parse_seed(seed);
  if (app.count("--threads")) cl.threads = parse_threads(threads);
  if (app.count("--start")) cl.start = parse_name("--start", start);
  if (app.count("--json")) cl.json = parse_name("--json", json);
  if (app.count("--kdomain")) cl.kdomain = parse_kdomain(kdomain);
  if (app.count("--report")) cl.report = parse_name("--report", report);
  if (app.count("--verify-tolerance")) cl.verify_tolerance = parse_tolerance(tolerance);
  if (app.count("--irf")) cl.irf = parse_irf(irf);
  cl.verify = !no_verify;
  if (app.count("--accuracy")) cl.accuracy = parse_accuracy(accuracy);
  // Checked once all values are in, so the order of the two options does not matter. The left side
  // is a std::string, so this compares text and not pointers.
  if (cl.accuracy && cl.start && *cl.start != kGlobal)
    throw InputError(
        "--accuracy starts from the global solution: give it without --start or with --start global");
  return cl;
}

// The limits and defaults in this text are typed by hand: 2147483646 repeats kMaxSeed, 1024
// kMaxThreads, and 0.2,2 the initial values of KDomain. A change to one of those has to be made
// here too.
std::string usage_text() {
  return "Usage: torvale [--seed N] [--threads N] [--fast] [--batch] [--progress] [--stats]\n"
         "               [--report FILE] [--start global|perturbation|FILE] [--json FILE]\n"
         "               [--kdomain LO,HI|auto] [--no-verify] [--verify-tolerance X]\n"
         "               [--accuracy TOL] [--irf [SHOCK,PERIODS[,PATHS]]] [--help] [--version]\n"
         "\n"
         "Solves the stochastic growth model with irreversible investment by a\n"
         "Chebyshev projection method, simulates the solution and judges its\n"
         "accuracy with the DM statistic. Reads Parameters.txt (and ParIni.txt,\n"
         "QNP.txt, GSP1.txt as the settings ask) from the working directory and\n"
         "writes LogFile.txt there.\n"
         "\n"
         "Options:\n"
         "  --seed N   fix the random stream (1 <= N <= 2147483646), so that two runs\n"
         "             with the same seed write the same log\n"
         "  --threads N  spread the work over N threads (1 <= N <= 1024; default: every\n"
         "             core the process may use); the results are the same for any N\n"
         "  --fast     regrouped sums, SLEEF's vector exp and an analytic Jacobian:\n"
         "             results equal to the default to about 1e-12 in each\n"
         "             evaluation, not bit for bit (the same at any --threads)\n"
         "  --batch    draw no window and ask nothing, even in a terminal\n"
         "  --progress without the window, show what the run does (search,\n"
         "             solve, simulation: its count so far and the elapsed time)\n"
         "             on a line of standard error that is rewritten every second;\n"
         "             the default when standard error is a terminal\n"
         "  --stats    at the end, write the solver's code and iterations, the number\n"
         "             of residual evaluations and the run time to standard error,\n"
         "             and the Euler-equation errors off the nodes\n"
         "  --report FILE  write the run's report to FILE: one HTML page with the\n"
         "             settings, the termination, the policy and its Euler-equation\n"
         "             errors, the DM statistics and simulated paths, and the tables\n"
         "             of the simulation and the checks (figures drawn by gnuplot);\n"
         "             written also when the solver fails\n"
         "  --start global\n"
         "             start from the global solution of the model (time iteration on\n"
         "             a grid of the states, independent of any basis): the basis of\n"
         "             the settings fitted to it, then the settings' solver from there;\n"
         "             where the global solve fails, the perturbation start below. With\n"
         "             the default domain left by more than 1 % of the global\n"
         "             solution's paths, the domain comes from its ergodic set\n"
         "             (--kdomain auto), which standard error says\n"
         "  --start perturbation\n"
         "             start from the first-order perturbation of the model around\n"
         "             its steady state and continue automatically: a small basis\n"
         "             first, each solution padded into the next larger one up to\n"
         "             the basis of the settings, and, when a stage fails, from a\n"
         "             smaller sigma raised in steps to the settings' one; ParIni.txt\n"
         "             and GSP1.txt are not read, initialize is overridden. With\n"
         "             --stats, one line per stage on standard error\n"
         "  --start FILE\n"
         "             start from the solution a run wrote with --json, padded,\n"
         "             truncated or mapped into the basis of the settings (it may\n"
         "             come from another calibration), continued through the larger\n"
         "             bases up to the settings' one\n"
         "  --json FILE\n"
         "             write the result as JSON: the settings, the basis and domain,\n"
         "             every coefficient (exact), the solver's outcome, the start and\n"
         "             its stages, the checks, the Euler-equation errors and the\n"
         "             simulation; also when the solver fails\n"
         "  --kdomain LO,HI\n"
         "             the bounds of capital as multiples of the steady state\n"
         "             (0 < LO < 1 < HI; without the option 0.2,2)\n"
         "  --kdomain auto\n"
         "             the bounds of capital from the global solution's ergodic set:\n"
         "             its 0.05 % and 99.95 % quantiles of capital, widened by 10 %\n"
         "  --no-verify  skip the verification: without it, a solution the solver\n"
         "             accepted is compared with the global solution of the same model\n"
         "             at the simulated states and over the central region (z within\n"
         "             2 sd, k within 0.5 to 1.5 k*); consumption that differs by more\n"
         "             than the tolerance fails the check (exit status 3)\n"
         "  --accuracy TOL\n"
         "             choose the basis: from the global solution, the smallest basis\n"
         "             of the settings' kind (tensor d x d, or complete degree d) whose\n"
         "             largest Euler-equation error at the simulated states is at most\n"
         "             TOL and that passes the verification; exit status 2 when none\n"
         "             does, with the best one's solution\n"
         "  --verify-tolerance X\n"
         "             the largest relative difference of consumption the verification\n"
         "             accepts (0 < X < 1; default 0.005, half a percent)\n"
         "  --irf [SHOCK,PERIODS[,PATHS]]\n"
         "             impulse responses of the solution: PATHS states (default 1000)\n"
         "             drawn from the ergodic set after ta periods, each followed with\n"
         "             and without an extra innovation of SHOCK standard deviations\n"
         "             (default 1) of either sign for PERIODS periods (default 40);\n"
         "             into the JSON (\"irf\") and the report; the log is unchanged\n"
         "  --help     show this text\n"
         "  --version  show the version\n"
         "\n"
         "Exit status:\n"
         "  0  the solver ended normally, the model was simulated and the solution\n"
         "     passed its check\n"
         "  1  the run stopped on an error (bad settings, a run larger than the\n"
         "     memory it may take, a missing or short ParIni.txt, a --start file\n"
         "     that cannot be used, a file that cannot be read or written,\n"
         "     standard output that cannot be written)\n"
         "  2  the run completed, but the solver did not end normally (with --start,\n"
         "     the target could not be reached: standard error says which stage\n"
         "     failed)\n"
         "  3  solved and simulated, but the solution failed its check: the policy\n"
         "     over a grid of the domain, the path of capital without shocks from the\n"
         "     steady state, the Euler-equation errors off the nodes, paths the\n"
         "     simulation lost, and the comparison with the global solution; one\n"
         "     line on standard error says what failed and what to try (another\n"
         "     --seed, other starting coefficients, --start global, a larger\n"
         "     basis); the log is written as usual\n"
         "  130, 143  interrupted by SIGINT or SIGTERM\n";
}

std::string program_name() { return std::string("torvale ") + TORVALE_VERSION; }

std::string version_text() { return program_name() + "\n"; }

}  // namespace torvale::driver
