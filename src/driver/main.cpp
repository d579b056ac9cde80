// torvale: the batch program. Input errors and fatal library errors end the
// run with one line on standard error and exit status 1; every log line
// written before stays in LogFile.txt.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "driver/cli.hpp"
#include "driver/console.hpp"
#include "driver/progress_window.hpp"
#include "driver/torvale.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "toolbox/input_error.hpp"

int main(int argc, char** argv) {
  using namespace torvale;
  driver::CommandLine cl;
  try {
    cl = driver::parse_command_line(argc, argv);
  } catch (const InputError& e) {
    std::cerr << "torvale: " << e.what() << '\n';
    return driver::kExitError;
  }
  if (cl.help) {
    std::cout << driver::usage_text();
    return 0;
  }
  if (cl.version) {
    std::cout << driver::version_text();
    return 0;
  }

  const bool live = !cl.batch && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  int status = driver::kExitError;
  std::string failure;
  driver::RunStats figures;
  {
    driver::Console console(live);
    numlib::RandomStream rng;
    if (cl.seed) rng.RNSET(*cl.seed);
    numlib::ErrorState err;
    try {
      status = driver::TORVALE(console, rng, err, &figures);
      driver::end_of_program(console);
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
  if (!failure.empty()) {
    std::cerr << "torvale: " << failure << '\n';
    return driver::kExitError;
  }
  if (cl.stats)
    std::cerr << "torvale: stats: code " << static_cast<int>(figures.code) << ", iterations "
              << static_cast<long long>(figures.iterations) << ", residual evaluations " << figures.residuals
              << ", run time " << figures.seconds << " s\n";
  return status;
}
