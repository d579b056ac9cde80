// torvale-sweep: solves a grid of calibrations with torvale, on this machine
// through GNU parallel or on a cluster through a Slurm job array.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "plot/gnuplot.hpp"
#include "sweep/sweep_error.hpp"
#include "sweep/sweep_run.hpp"
#include "toolbox/printable.hpp"

namespace {

constexpr const char* kFooter = R"(Sweep file: one setting of Parameters.txt per line with its values, e.g.
  sigma=0.01,0.02,0.04
  eta=1,2,5
The points are the product of the lists (here 9), each solved in its own
folder OUT/runs/<index> by torvale --batch --start global --json
result.json (--start perturbation with the option --start perturbation)
and the options after "--", with --threads its share of the
cores (the cores / the points running at once; on Slurm --cpus-per-task).
Each point gets a --seed that follows from the sweep's seed (--seed, kept
in OUT) and its index, unless the options after "--" give one. A point
solved before (exit.txt 0 and a whole result.json that agrees) is not run
again: run the same command again to finish a sweep that was stopped; a
point that failed runs again with --retry-failed. A folder whose sweep ran
with another base or other options is refused; --force runs every point
again. collect writes OUT/sweep.csv and OUT/sweep.html (run does it too).

Exit status (run and collect): 0 every point solved; 2 some points failed or
did not run;
1 an error (one line on standard error; a bad sweep file creates nothing);
130, 143 stopped by SIGINT or SIGTERM, which stop the points running too
(the finished ones are kept).

Developer option: the environment variable TORVALE_SWEEP_TORVALE names the
torvale executable to run (default: the torvale beside torvale-sweep).)";

}  // namespace

// Splits the command line at the first "--", parses the left part with CLI11, then hands over to
// run_sweep, collect_sweep or run_task_command, whose return value becomes the exit status. Parse
// errors and the exceptions caught at the end give 1.
int main(int argc, char** argv) {
  using namespace torvale::sweep;
  // Everything after a lone "--" is torvale's.
  std::vector<std::string> args, torvale_args;
  bool passed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Only the first "--" is dropped. A later one is passed on: after run B S O, the words -- -x
    // -- y give torvale_args {-x, --, y}.
    if (!passed && a == "--") {
      passed = true;
      continue;
    }
    (passed ? torvale_args : args).push_back(a);
  }

  CLI::App app{"torvale-sweep: solve a grid of calibrations with torvale, locally or on a Slurm cluster"};
  app.name("torvale-sweep");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("torvale-sweep ") + TORVALE_VERSION);
  // Exactly one subcommand must be given; the dispatch after parsing relies on it when it treats
  // what is neither run nor collect as task.
  app.require_subcommand(1);

  // CLI11 keeps references to these variables and writes them during parse, so they have to
  // outlive it. Those that are not fields of run are checked or converted afterwards.
  RunOptions run;
  unsigned jobs = 0;
  std::string partition, time, mem, account, qos;
  std::vector<std::string> sbatch;
  std::string chain;
  auto* r = app.add_subcommand(
      "run", "Run a sweep: torvale-sweep run BASE SWEEPFILE OUT [options] [-- torvale options]");
  r->add_option("BASE", run.base, "Base folder (an example folder with Parameters.txt)")->required();
  r->add_option("SWEEPFILE", run.sweep_file, "Sweep file: key=value,value,... per line")->required();
  r->add_option("OUT", run.out, "Output folder (created; the sweep writes nowhere else)")->required();
  // The option pointer is kept because it tells after parsing whether --jobs was given, which the
  // value 0 alone cannot.
  auto* jobs_opt =
      r->add_option("--jobs,-j", jobs,
                    "Tasks at once: locally GNU parallel's jobs (default all cores); with --slurm the "
                    "job array's concurrency limit (default all tasks)");
  r->add_flag("--slurm", run.slurm, "Run the tasks as a Slurm job array (sbatch --wait) instead of locally");
  r->add_option("--partition", partition, "Slurm partition (with --slurm)");
  r->add_option("--time", time, "Slurm time limit of each task, e.g. 00:30:00 (with --slurm)");
  r->add_option("--mem", mem, "Slurm memory of each task, e.g. 2G (with --slurm)");
  r->add_option("--account", account, "Slurm account (with --slurm)");
  r->add_option("--qos", qos, "Slurm quality of service (with --slurm)");
  r->add_option("--cpus-per-task", run.cpus_per_task,
                "Slurm cores of each task, and torvale's threads (default 1)");
  // The "=" binds a value that itself begins with "--"; as a separate word CLI11 would read it as
  // an option of its own.
  r->add_option("--sbatch", sbatch,
                "Any other sbatch option, in its long form: --sbatch=--constraint=x (repeatable)");
  r->add_option("--chain", chain,
                "Run the points along this key in the order of the sweep file, each starting from its "
                "neighbour's result (--start FILE)");
  r->add_option("--start", run.start,
                "Where a point that does not start from a neighbour starts: global (the global solution, "
                "the default) or perturbation");
  r->add_flag("--retry-failed", run.retry_failed, "Run the points that failed before again");
  r->add_flag("--force", run.force,
              "Run more points than --max-points; in a folder whose sweep ran with another base or other "
              "options, run every point again");
  r->add_option("--max-points", run.max_points,
                "Most points a sweep may have without --force (default 1000)");
  long long seed = 0;
  auto* seed_opt = r->add_option("--seed", seed,
                                 "The sweep's seed, from which each point's --seed follows (default: the one "
                                 "the folder holds, or one from the clock)");

  std::string collect_out;
  auto* c = app.add_subcommand("collect", "Write OUT/sweep.csv and OUT/sweep.html from the run folders");
  c->add_option("OUT", collect_out, "Output folder of a sweep")->required();

  // What an engine runs for one task; not for users.
  TaskRequest task;
  // There are two ways to name the task: run_local passes its number as TASK, while the batch
  // script of run_slurm passes --slot, an index from 0 into slurm/tasks.txt.
  std::size_t task_no = 0, slot = 0;
  auto* t = app.add_subcommand("task", "");
  // An empty group keeps the subcommand out of the help text.
  t->group("");
  t->add_option("OUT", task.out)->required();
  auto* task_opt = t->add_option("TASK", task_no);
  auto* slot_opt = t->add_option("--slot", slot);
  t->add_option("--threads", task.threads);
  t->add_flag("--retry-failed", task.retry_failed);

  try {
    // This overload of parse takes words from the back of the vector, so the order is turned
    // round: run B S O goes in as O, S, B, run.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // Help and version requests are exceptions derived from ParseError, so their handlers have to
    // come first; otherwise --help would end as an error with status 1.
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One line, as every other error: CLI11's text, and for a word that looks
    // like an option but is none, how to give it as a folder.
    std::string line = e.what();
    for (const std::string& a : args) {
      if (a.size() < 2 || a[0] != '-' || a == "--") continue;
      // --jobs=4 is looked up as --jobs; without "=" find gives npos and substr keeps the whole
      // word.
      const std::string name = a.substr(0, a.find('='));
      // A subcommand converts to true once it has been parsed. When neither run nor collect was
      // reached, the options of task are the ones searched.
      const CLI::App* sub = *r ? r : *c ? c : t;
      if (sub->get_option_no_throw(name) == nullptr && app.get_option_no_throw(name) == nullptr) {
        line += " (\"" + a +
                "\" is no option of torvale-sweep; a folder whose name starts with \"-\" is written ./" + a +
                ")";
        // One hint is enough: the first unknown word ends the search.
        break;
      }
    }
    std::cerr << "torvale-sweep: " << torvale::toolbox::one_line(line) << " (see torvale-sweep --help)\n";
    return 1;
  }

  try {
    if (*r) {
      // Copied only when given, so an absent --jobs or --seed leaves the defaults of RunOptions,
      // while an explicit --seed 0 still counts as a seed.
      if (*jobs_opt) run.jobs = jobs;
      if (*seed_opt) run.seed = seed;
      if (!chain.empty()) run.chain = chain;
      run.torvale_args = torvale_args;
      if (const char* exe = std::getenv("TORVALE_SWEEP_TORVALE")) run.torvale = exe;
      for (const auto& [name, value] : {std::pair{"--partition", &partition},
                                        {"--time", &time},
                                        {"--mem", &mem},
                                        {"--account", &account},
                                        {"--qos", &qos}}) {
        // Empty means the option was not given. Any other value needs --slurm, since it is meant
        // for sbatch, and is joined to its name as one word: --time 00:30:00 becomes
        // --time=00:30:00.
        if (value->empty()) continue;
        if (!run.slurm) throw SweepError(std::string(name) + " needs --slurm");
        // A leading "-" suggests that an option was taken for the value, as in --partition=--wait.
        if (value->front() == '-') throw SweepError(std::string(name) + " \"" + *value + "\": not a value");
        run.sbatch_args.push_back(std::string(name) + "=" + *value);
      }
      if (!sbatch.empty() && !run.slurm) throw SweepError("--sbatch needs --slurm");
      run.sbatch_args.insert(run.sbatch_args.end(), sbatch.begin(), sbatch.end());
      return run_sweep(run, std::cout);
    }
    if (*c) return collect_sweep(collect_out, std::cout);
    // Presence decides here, not the value: slot 0 is the first line of the task list, so 0 cannot
    // stand for "not given".
    if (*task_opt) task.task = task_no;
    if (*slot_opt) task.slot = slot;
    return run_task_command(task, std::cout);
  } catch (const SweepError& e) {
    std::cerr << "torvale-sweep: " << torvale::toolbox::one_line(e.what()) << "\n";
  } catch (const torvale::plot::PlotError& e) {
    std::cerr << "torvale-sweep: " << torvale::toolbox::one_line(e.what()) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "torvale-sweep: " << torvale::toolbox::one_line(e.what()) << "\n";
  }
  // Reached only from the handlers above, since each branch of the try block returns.
  return 1;
}
