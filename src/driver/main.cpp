// torvale: the batch program. Input errors, fatal library errors and writes
// that fail end the run with one line on standard error and exit status 1;
// SIGINT and SIGTERM with one line and 128 + the signal number. Every log
// line written before stays in LogFile.txt.
#include <algorithm>
#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include <malloc.h>
#include <unistd.h>

#include "display/console.hpp"
#include "display/progress_window.hpp"
#include "display/standard_output.hpp"
#include "driver/cli.hpp"
#include "driver/closing_lines.hpp"
#include "driver/interrupts.hpp"
#include "driver/output_files.hpp"
#include "driver/result_document.hpp"
#include "driver/torvale.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "report/report_page.hpp"
#include "results/verdict.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/parallel.hpp"
#include "toolbox/printable.hpp"

namespace {

// A line of the program on standard error: one line, whatever bytes the
// names in it hold.
void say(const std::string& text) { std::cerr << "torvale: " << torvale::toolbox::one_line(text) << '\n'; }

// The error line of a run that stops.
int stopped(const std::string& reason) {
  say(reason);
  return torvale::results::kExitError;
}

// --help and --version.
int print(const std::string& text) {
  try {
    torvale::display::write_standard_output(text);
  } catch (const torvale::InputError& e) {
    return stopped(e.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace torvale;
  display::reserve_standard_descriptors();
  // A write beyond the file-size limit then fails with an error we report,
  // instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
  // Each thread's malloc arena grows 4 MB at a time instead of a page at a
  // time: growing is a system call that every thread's first arrays waited
  // for in turn (400 of them on 15 threads, a few ms of a run). The room is
  // only reserved; pages count when they are touched.
  mallopt(M_TOP_PAD, 4 << 20);
  driver::Interrupts interrupts;  // before any other thread starts

  driver::CommandLine cl;
  try {
    cl = driver::parse_command_line(argc, argv);
  } catch (const InputError& e) {
    return stopped(e.what());
  }
  if (cl.help) return print(driver::usage_text());
  if (cl.version) return print(driver::version_text());
  try {
    driver::check_output_files(cl);
  } catch (const InputError& e) {
    return stopped(e.what());
  }

  const bool live = !cl.batch && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  int status = results::kExitError;
  std::string failure;
  driver::RunStats figures;
  driver::ClosingOutput closing(figures);
  {
    // Without the window, a progress line on a standard error that is a
    // terminal, or wherever it goes when asked for.
    display::Console console(live, cl.progress || isatty(STDERR_FILENO));
    interrupts.watch(&console);
    struct Unwatch {
      driver::Interrupts& interrupts;
      ~Unwatch() { interrupts.watch(nullptr); }
    } unwatch{interrupts};
    numlib::RandomStream rng;
    if (cl.seed) rng.RNSET(*cl.seed);
    numlib::ErrorState err;
    if (display::StatusLine* line = console.status_line()) err.set_stream(&line->stream());
    try {
      std::optional<htmlreport::ReportFile> report;
      std::optional<driver::JsonOutput> json;
      results::RunOutputs outputs;
      if (cl.json) outputs.add(json.emplace(*cl.json));
      driver::RunOptions options;
      options.threads = cl.threads ? *cl.threads : toolbox::available_cores();
      if (cl.report) {
        // No more gnuplot programs than the run has threads: each start costs
        // about as much as drawing all the figures, so a run on one core draws
        // them with one program.
        htmlreport::PageOptions page{driver::program_name(), {}};
        page.gnuplot.processes = std::min(page.gnuplot.processes, std::max(options.threads, 1));
        outputs.add(report.emplace(*cl.report, page));
      }
      options.fast = cl.fast;
      options.start = cl.start;
      options.kdomain = cl.kdomain;
      options.verify = cl.verify;
      options.accuracy = cl.accuracy;
      if (cl.verify_tolerance) options.verify_tolerance = *cl.verify_tolerance;
      options.irf = cl.irf;
      outputs.add(closing);
      status = driver::TORVALE(console, rng, err, &figures, &outputs, options);
      // The line ends before the window's text goes to standard output.
      if (display::StatusLine* line = console.status_line()) line->finish();
      // The result states the exit status, so it is written when nothing else
      // can fail: after the window's text on standard output, or, in the live
      // window, before its prompt waits for Enter. An interrupt after it ends
      // the program with that status.
      const auto save = [&] {
        if (json && json->formed()) interrupts.commit([&] { json->save(status); }, status);
      };
      if (console.live()) save();
      display::end_of_program(console);
      if (!console.live()) save();
    } catch (const InputError& e) {
      failure = e.what();
    } catch (const numlib::FatalError& e) {
      failure = e.what();
    } catch (const std::bad_alloc&) {
      failure = "out of memory: the arrays of the run cannot be allocated";
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }  // the console gives the terminal back before the error line is printed
  if (!failure.empty()) return stopped(failure);
  if (cl.stats)
    for (const std::string& line : closing.lines().stats) say(line);
  for (const std::string& line : closing.lines().always) say(line);
  return status;
}
