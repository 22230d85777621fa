// quelmarin-sweep: many runs of quelmarin at once, each in a folder of its
// own, then their table and one picture of them all.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "console.h"
#include "csv.h"
#include "files.h"
#include "folder.h"
#include "labels.h"
#include "options.h"
#include "paths.h"
#include "plan.h"
#include "readback.h"
#include "runner.h"
#include "summary.h"
#include "svg.h"
#include "svg_temperatures.h"

namespace {

constexpr const char* program_name = "quelmarin-sweep";
// Past this many runs, an overlay of spectra stops being readable.
constexpr std::size_t overlay_runs = 8;
// Longest file of runs read.
constexpr std::size_t max_run_file = std::size_t{16} << 20;
// Runs an interrupted sweep names when it says what is left.
constexpr std::size_t named_left = 3;

const char usage_text[] =
    "Usage: quelmarin-sweep [ALBEDO,DISTANCE...] [--albedo VALUES --distance VALUES]\n"
    "                       [-f FILE] [--cuerpos [LIST] [--orbita]] [--catalogo FILE]\n"
    "                       [-o OUT] [-j N] [--program PROGRAM] [--force | --resume]\n"
    "                       [--decimal-comma]\n"
    "Run quelmarin once for each albedo and distance, each run in a folder of\n"
    "its own, OUT/NAME, with the pair on its standard input as a student types\n"
    "it; then write OUT/runs.csv and OUT/runs.md, a line per run (its\n"
    "temperatures, Wien peaks and crossings, and its state), and OUT/sweep.svg,\n"
    "the spectra of up to 8 runs on one pair of axes, or the temperatures of more.\n"
    "\n"
    "  ALBEDO,DISTANCE       a pair, split at its one comma (0.3,1.5)\n"
    "  --albedo VALUES       with --distance, a grid of every albedo at every\n"
    "  --distance VALUES     distance; VALUES a list (0.39,0.72,1) or a range\n"
    "                        START:STOP:STEP, START + i STEP in decimal while less\n"
    "                        than half a step past STOP, with the decimals of\n"
    "                        START or STEP, whichever has more (0:1:0.25 is\n"
    "                        0.00 0.25 0.50 0.75 1.00)\n"
    "  -f FILE, --file=FILE  runs from FILE (- for standard input), a line each:\n"
    "                        ALBEDO DISTANCE [NAME]; # begins a comment\n"
    "  --cuerpos [LIST]      the Solar System's bodies of the catalogue, each at its\n"
    "                        albedo and semi-major axis, in a folder of its name:\n"
    "                        all of them, or LIST (tierra,marte,luna; tierra:2 for\n"
    "                        its second albedo); the tables add the temperatures\n"
    "                        observed on each\n"
    "  --orbita              with --cuerpos, each body at its perihelion and\n"
    "                        aphelion too\n"
    "  --catalogo FILE       the bodies of FILE instead of the programs' own\n"
    "  -o OUT, --output=OUT  the sweep's folder (default sweep)\n"
    "  -j N, --jobs=N        at most N runs at once (default: one per core)\n"
    "  --program PROGRAM     the program to run (default: quelmarin beside this one)\n"
    "  --force               replace an earlier sweep in OUT\n"
    "  --resume              complete an interrupted sweep in OUT: the same runs,\n"
    "                        only those not done run\n"
    "  --decimal-comma       in runs.csv, ';' between fields and a decimal comma\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "An albedo is from 0 to 1 and a distance above 0, as quelmarin reads them;\n"
    "anything else is refused before anything runs. A run's folder is NAME from\n"
    "the file, or a0.3_d1.5 from its pair. At most 10000 runs; a file of runs\n"
    "of at most 16 MiB.\n"
    "Exit status: 0 every run and the picture done; 1 a run or an output failed;\n"
    "2 bad usage, or an OUT that holds an earlier sweep (without --force or\n"
    "--resume) or files of no sweep; 130 interrupted.\n";

void complain(const std::string& what) {
  write_text(2, std::string(program_name) + ": " + what + "\n");
}

// Returns the status, so that a caller can report and leave in one statement.
int usage_error(const std::string& what) {
  complain(what + "\nTry '" + program_name + " --help' for more information.");
  return 2;
}

// What the command line asks for.
struct settings {
  std::vector<sweep_run> runs;
  bool grid = false;  // several albedos, each at several distances
  std::string out = "sweep", program;
  std::size_t jobs = std::max(1u, std::thread::hardware_concurrency());
  bool decimal_comma = false;
  folder_mode mode = folder_mode::fresh;
  catalogue bodies;  // where --cuerpos takes its runs from
  files_read read;   // the files of runs and the catalogue, which no output may be
};

enum option_id {
  help,
  force_opt,
  resume_opt,
  comma_opt,
  albedo_opt,
  distance_opt,
  file_opt,
  output_opt,
  jobs_opt,
  program_opt,
  bodies_opt,
  orbit_opt,
  catalogue_opt,
};

const std::vector<option_spec> option_specs = {
    {help, "-h", "--help", option_value::none},
    {force_opt, "", "--force", option_value::none},
    {resume_opt, "", "--resume", option_value::none},
    {comma_opt, "", "--decimal-comma", option_value::none},
    {albedo_opt, "", "--albedo", option_value::required},
    {distance_opt, "", "--distance", option_value::required},
    {file_opt, "-f", "--file", option_value::required},
    {output_opt, "-o", "--output", option_value::required},
    {jobs_opt, "-j", "--jobs", option_value::required},
    {program_opt, "", "--program", option_value::required},
    {bodies_opt, "", "--cuerpos", option_value::optional},
    {orbit_opt, "", "--orbita", option_value::none},
    {catalogue_opt, "", "--catalogo", option_value::required},
};

// The catalogue of bodies: the programs' own, or a teacher's; -1 to go on.
int load_catalogue(const std::string& file, catalogue& c, files_read& read) {
  if (file.empty()) {
    c = builtin_catalogue();
    return -1;
  }
  std::string text, why;
  bool more = false;
  file_identity id;
  if (!read_file(file, std::size_t{4} << 20, text, why, &more, &id)) {
    complain(file + ": " + why);
    return 2;
  }
  read.add(id, "the catalogue", file == "-" ? "(standard input)" : file);
  if (more) return usage_error(file + ": longer than 4 MiB");
  catalogue_error err;
  if (!read_catalogue(text, c, err))
    return usage_error(file + ":" + std::to_string(err.line) + ": " + err.what);
  return -1;
}

// The runs, the folder and the options; -1 to go on, else the status.
int read_command_line(int argc, char** argv, settings& s) {
  std::vector<command_word> words;
  std::string err;
  if (!scan_options(argc, argv, option_specs, true, words, err)) return usage_error(err);
  std::vector<std::string> albedos, distances;
  bool have_albedo = false, have_distance = false, force = false, resume = false;
  bool bodies = false, orbit = false;
  std::string body_list, catalogue_file;
  for (const command_word& w : words) {
    switch (w.id) {
      case help: std::fputs(usage_text, stdout); return std::fflush(stdout) == 0 ? 0 : 1;
      case force_opt: force = true; break;
      case resume_opt: resume = true; break;
      case comma_opt: s.decimal_comma = true; break;
      case albedo_opt:
      case distance_opt: {
        bool albedo = w.id == albedo_opt;
        if (albedo ? have_albedo : have_distance)
          return usage_error("'" + w.given + "' given more than once");
        if (!parse_quantities(albedo ? quantity::albedo : quantity::distance, w.value,
                              albedo ? albedos : distances, err))
          return usage_error(w.given + " " + err);
        (albedo ? have_albedo : have_distance) = true;
        break;
      }
      case file_opt: {
        std::string name = w.value == "-" ? std::string("(standard input)") : w.value;
        std::string shown = name + ": ";
        std::string content;
        bool more = false;
        file_identity id;
        if (!read_file(w.value, max_run_file, content, err, &more, &id)) {
          complain(shown + err);
          return 2;
        }
        s.read.add(id, "the runs file", name);
        if (more) return usage_error(shown + "longer than 16 MiB");
        if (!parse_run_file(content, s.runs, err)) return usage_error(shown + err);
        break;
      }
      case output_opt: s.out = w.value; break;
      case jobs_opt: {
        // Any number from 1: the descriptors lower it later if need be.
        std::size_t n = 0;
        const std::string& v = w.value;
        auto r = std::from_chars(v.data(), v.data() + v.size(), n);
        bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
        if (digits && r.ec == std::errc::result_out_of_range) n = SIZE_MAX;
        if (!digits || n == 0)
          return usage_error(w.given + " '" + v + "': a number of runs, 1 or more");
        s.jobs = n;
        break;
      }
      case program_opt: s.program = w.value; break;
      case bodies_opt:
        if (bodies) return usage_error("'--cuerpos' given more than once");
        bodies = true;
        body_list = w.value;
        if (w.has_value && w.value.empty()) return usage_error("--cuerpos: the list is empty");
        break;
      case orbit_opt: orbit = true; break;
      case catalogue_opt: catalogue_file = w.value; break;
      default: {
        sweep_run r;
        if (!parse_pair(w.value, r, err)) return usage_error(err);
        s.runs.push_back(std::move(r));
      }
    }
    if (s.runs.size() > max_runs)
      return usage_error("more than " + std::to_string(max_runs) + " runs");
  }
  if (force && resume) return usage_error("--force and --resume go one without the other");
  if (orbit && !bodies) return usage_error("--orbita goes with --cuerpos");
  if (int st = load_catalogue(catalogue_file, s.bodies, s.read); st >= 0) return st;
  if (bodies && !body_runs(s.bodies, body_list, orbit, s.runs, err))
    return usage_error("--cuerpos " + err);
  s.mode = force ? folder_mode::force : resume ? folder_mode::resume : folder_mode::fresh;
  if (have_albedo != have_distance)
    return usage_error(have_albedo ? "--albedo needs --distance" : "--distance needs --albedo");
  if (albedos.size() * distances.size() + s.runs.size() > max_runs)
    return usage_error("more than " + std::to_string(max_runs) + " runs");
  s.grid = albedos.size() > 1;
  for (const std::string& a : albedos)
    for (const std::string& d : distances) s.runs.push_back({a, d, ""});
  if (s.runs.empty()) return usage_error("no run: give pairs, a grid, a file of runs or --cuerpos");
  if (s.out.empty()) return usage_error("the folder name is empty");
  // A separator at the end goes, but not a root's (/, C:\).
  constexpr bool windows = native_path_rules == path_rules::windows;
  auto separator = [](char c) { return c == '/' || (windows && c == '\\'); };
  while (s.out.size() > 1 && separator(s.out.back()) &&
         !(windows && s.out[s.out.size() - 2] == ':'))
    s.out.pop_back();
  if (!check_runs(s.runs, err)) return usage_error(err);
  return -1;
}

// Refused before anything is written: standard output (the closing line)
// or a file of OUT's earlier sweep (its tables and marker, written again,
// and its runs' files, run again or removed) that is a file of runs or the
// catalogue read, under any name. -1 to go on, else the status.
int refuse_outputs_on_inputs(const settings& s) {
  if (s.read.ids.empty()) return -1;
  if (int i = standard_output_input(s.read.ids); i >= 0) {
    complain(on_input_text("(standard output)", s.read, i) + "; send standard output elsewhere");
    return 1;
  }
  // A folder that holds no sweep is written to only when empty.
  std::error_code ec;
  const std::filesystem::path out = path_of(s.out);
  if (!std::filesystem::exists(std::filesystem::symlink_status(out / marker_name, ec))) return -1;
  auto refused = [&](const std::filesystem::path& p) {
    std::string name = name_of(p);
    int i = input_named(name, s.read.ids);
    if (i >= 0) complain(on_input_text(name, s.read, i) + "; choose another folder with -o");
    return i >= 0;
  };
  // OUT's files and those of its folders, never through a link to a folder.
  for (const auto& e : std::filesystem::directory_iterator(out, ec)) {
    if (refused(e.path())) return 1;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(e.path(), ec))) continue;
    std::error_code inner;
    for (const auto& f : std::filesystem::directory_iterator(e.path(), inner))
      if (refused(f.path())) return 1;
  }
  return -1;
}

// The program to run, as an absolute name; -1 to go on, else the status.
int find_program(const char* argv0, settings& s) {
  if (s.program.empty()) {
    s.program = program_beside("quelmarin");
    // Without /proc, the name this program was started by.
    std::string_view self = argv0 ? argv0 : "";
    if (s.program.empty() && self.find('/') != std::string_view::npos)
      s.program = std::string(self.substr(0, self.rfind('/') + 1)) + "quelmarin";
    if (s.program.empty()) return usage_error("cannot tell where quelmarin is; give --program");
  }
  // Made absolute: each run starts in its own folder.
  std::error_code ec;
  if (!path_of(s.program).is_absolute())
    s.program = name_of(std::filesystem::absolute(path_of(s.program), ec));
  std::string why;
  if (!can_run(s.program, why))
    return usage_error(s.program + ": " + why + " (--program names the program)");
  return -1;
}

// The whole sweep as it goes: each run's outcome and what was read of it.
// Runs are read back on threads of their own, each touching its run's
// outcome and result alone.
struct sweep_progress {
  const settings& s;
  std::vector<run_outcome> outcomes;
  std::vector<run_result> results;
  std::atomic<std::size_t> done{0};
  std::size_t ended = 0, to_end = 0;
  bool terminal = false;

  explicit sweep_progress(const settings& set)
      : s(set), outcomes(set.runs.size()), results(set.runs.size()) {}

  std::string folder(std::size_t i) const { return s.out + "/" + s.runs[i].name; }

  // A run ended well, or was kept: read back now, while others run. Past
  // eight runs the picture needs their temperatures alone, and their rows
  // are let go, so that a long sweep holds a few tables at a time.
  void read_one(std::size_t i) {
    run_outcome& o = outcomes[i];
    std::string why;
    try {
      if (read_back(folder(i), s.runs[i], done.load() < overlay_runs, results[i], why)) {
        if (done.fetch_add(1) + 1 > overlay_runs) let_rows_go(results[i]);
        o.state = run_state::done;
        return;
      }
    } catch (const std::exception& e) {
      why = e.what();
    }
    o.report = why + (o.report.empty() ? "" : "\n" + o.report);
    o.state = run_state::failed;
  }

  static void let_rows_go(run_result& r) { std::vector<table_row>().swap(r.table.rows); }

  // Once every run is read: past eight, no table keeps its rows.
  void settle() {
    if (done.load() > overlay_runs)
      for (run_result& r : results) let_rows_go(r);
  }

  // A run has ended: failed by what the runner saw, or read back.
  void ended_one(std::size_t i, readback_pool& pool) {
    run_outcome& o = outcomes[i];
    if (o.status == 0 && o.input_unread) {
      o.report = "it ended before reading its input" + (o.report.empty() ? "" : "\n" + o.report);
      o.state = run_state::failed;
    } else if (o.status != 0) {
      o.state = run_state::failed;
    } else {
      pool.add(i);
    }
    if (terminal)
      write_text(2, "\r" + std::to_string(++ended) + "/" + std::to_string(to_end) + " runs");
  }
};

const char* state_word(run_state st) {
  return st == run_state::done     ? state_done
         : st == run_state::failed ? state_failed
                                   : state_not_run;
}

std::string shown_pair(const sweep_run& r) {
  std::string pair = r.albedo + " " + r.distance;
  return pair.size() <= 40 ? pair : in_quotes(pair);
}

// The report of a run, on one line per line it wrote, indented; a few KiB
// of it, the rest in its console file.
std::string indented(const run_outcome& o, const std::string& console) {
  constexpr std::size_t shown = 4096;
  std::string report = o.report.substr(0, shown);
  std::size_t more = o.report.size() - report.size() + o.report_dropped;
  std::string out;
  for (std::size_t start = 0; start < report.size();) {
    std::size_t end = report.find('\n', start);
    out += "\n  " + report.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? report.size() : end + 1;
  }
  if (more > 0) out += "\n  … " + std::to_string(more) + " bytes more (in " + console + ")";
  return out;
}

void say_failures(const sweep_progress& p) {
  for (std::size_t i = 0; i < p.s.runs.size(); ++i) {
    const run_outcome& o = p.outcomes[i];
    if (o.state != run_state::failed) continue;
    const sweep_run& r = p.s.runs[i];
    std::string head = "run " + r.name + " (" + shown_pair(r) + ") failed";
    if (o.status != 0) head += " with " + ended_with(o.status);
    std::string body = indented(o, p.folder(i) + "/consola.txt");
    if (o.status == 0 && !body.empty()) {
      // The reason first, on the same line; what the run wrote under it.
      body.erase(0, 3);
      std::size_t nl = body.find('\n');
      complain(head + ": " + body.substr(0, nl) +
               (nl == std::string::npos ? std::string() : ":" + body.substr(nl)));
    } else {
      if (!body.empty()) head += ":" + body;
      complain(head);
    }
  }
}

// --resume: the runs already done read back and kept; those whose files do
// not pass (counted in `redone`), and those that failed, cleared to run
// again. -1 to go on.
int keep_done(sweep_progress& p, const prepared_folder& prep, const sweep_folder& folder,
              readback_pool& pool, std::size_t& redone) {
  for (std::size_t i : prep.to_check) pool.add(i);
  pool.wait();
  std::vector<std::size_t> again = prep.failed;
  std::string why;
  for (std::size_t i : prep.to_check) {
    if (p.outcomes[i].state == run_state::done) continue;
    // The reason names the run's folder, or is put after it.
    const std::string& why_not = p.outcomes[i].report;
    complain((why_not.starts_with(p.folder(i) + "/") ? "" : p.folder(i) + ": ") + why_not +
             "; it runs again");
    p.outcomes[i] = {};
    again.push_back(i);
    ++redone;
  }
  // Every folder checked before any is removed.
  for (std::size_t i : again)
    if (!check_run_folder(folder, p.s.runs[i].name, why)) {
      complain(why);
      return 2;
    }
  for (std::size_t i : again)
    if (!remove_run_folder(folder, p.s.runs[i].name, why)) {
      complain(why);
      return 1;
    }
  return -1;
}

// Threads that read runs back: a few, beside the runs themselves, which
// take a core each.
std::size_t readers(std::size_t jobs) {
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min(jobs, std::max<std::size_t>(1, cores / 3));
}

// Runs at once that `free` descriptors hold: each run its own and the
// read-back of its files (there are never more readers than runs at
// once), and one starting a few more for a moment. The closing tables,
// written once no run is left, take fewer than one run.
std::size_t runs_within(const descriptor_room& room, std::size_t free) {
  const std::size_t each = room.run + readback_descriptors;
  return free < room.start + each ? 0 : (free - room.start) / each;
}

// Room for one run, but not for reading one back while the next starts:
// the runs go one at a time, each read back on this thread as it ends,
// before the next starts.
bool one_run_alone(const descriptor_room& room, std::size_t free) {
  return runs_within(room, free) == 0 && free >= room.start + room.run;
}

// Is there room for one run in `free` descriptors? Said, naming the
// limit, when there is not.
bool room_for_one_run(const descriptor_room& room, std::size_t free) {
  if (runs_within(room, free) > 0 || one_run_alone(room, free)) return true;
  complain("this process may open " + std::to_string(room.limit) + " files at once, " +
           std::to_string(room.limit - free) + " of them open already; one run needs " +
           std::to_string(room.start + room.run) + " more (ulimit -n raises the limit)");
  return false;
}

// -j lowered to what the descriptors free allow (`fit` runs at once), said once.
std::size_t jobs_for(const settings& s, std::size_t runs, const descriptor_room& room,
                     std::size_t fit, bool alone) {
  std::size_t wanted = std::min(s.jobs, std::max<std::size_t>(runs, 1));
  if (wanted <= fit) return wanted;
  complain("-j " + std::to_string(s.jobs) + " lowered to " + std::to_string(fit) +
           ": this process may open " + std::to_string(room.limit) + " files at once, " +
           std::to_string(room.limit - room.free) + " of them open already, and each run takes " +
           std::to_string(room.run + readback_descriptors) + ", " + std::to_string(room.start) +
           " more as one starts" +
           (alone ? "; one at a time, each read back before the next starts" : ""));
  return fit;
}

// The tables, the picture and the marker's states; the files written and
// those that were not, named.
struct written_files {
  std::vector<std::string> written, not_written;
  std::string said() const {
    auto list = [](const std::vector<std::string>& v) {
      std::string out;
      for (const std::string& f : v) out += (out.empty() ? "" : ", ") + f;
      return out;
    };
    std::string out;
    if (!written.empty()) out += ": " + list(written);
    if (!not_written.empty()) out += "; not written: " + list(not_written);
    return out;
  }
};

written_files write_outputs(const sweep_progress& p, const sweep_folder& folder, bool picture) {
  const settings& s = p.s;
  written_files files;
  auto output = [&](const std::string& name, const std::string& content) {
    std::string path = s.out + "/" + name, why;
    if (folder.replace(name, content, why)) {
      files.written.push_back(path);
    } else {
      complain(path + ": " + why);
      files.not_written.push_back(path);
    }
  };
  std::vector<listed_run> listed;
  std::vector<named_run> drawn;
  std::vector<std::string> states;
  // A sweep of bodies adds the temperature observed on each (the
  // catalogue's first) and how far the run's lie from it.
  const bool bodies =
      std::any_of(s.runs.begin(), s.runs.end(), [](const sweep_run& r) { return r.of != nullptr; });
  const std::vector<std::string> observed_headings =
      bodies ? std::vector<std::string>{"T observada (K)", "tipo de T observada",
                                        "observada − T rápido (K)", "observada − T lento (K)"}
             : std::vector<std::string>{};
  for (std::size_t i = 0; i < s.runs.size(); ++i) {
    const sweep_run& r = s.runs[i];
    const run_result& res = p.results[i];
    bool done = p.outcomes[i].state == run_state::done;
    states.emplace_back(state_word(p.outcomes[i].state));
    listed.push_back(
        {r.name, r.albedo, r.distance, states.back(), p.folder(i), done ? &res.figures : nullptr});
    if (r.of && !r.of->observed.empty()) {
      const observed_temperature& o = r.of->observed.front();
      listed.back().extra = {o.t.text, o.kind,
                             done ? fixed_text(o.t.value - res.table.t_fast, 1) : "",
                             done ? fixed_text(o.t.value - res.table.t_slow, 1) : ""};
    }
    if (done) drawn.push_back({&res.table, &res.summary, r.name});
  }
  output("runs.csv", format_runs_csv(listed, s.decimal_comma, observed_headings));
  output("runs.md", format_runs_md(listed, observed_headings));
  if (picture) {
    std::string path = s.out + "/sweep.svg";
    if (drawn.empty()) {
      complain(path + ": no run to draw");
      files.not_written.push_back(path);
    } else if (drawn.size() <= overlay_runs) {
      output("sweep.svg", render_picture(drawn, format_summaries(drawn)).svg);
    } else {
      std::vector<temperature_point> points;
      std::vector<observed_mark> observed;
      for (std::size_t i = 0; i < s.runs.size(); ++i) {
        if (p.outcomes[i].state != run_state::done) continue;
        const sweep_run& r = s.runs[i];
        points.push_back({value_of(r.albedo), value_of(r.distance), p.results[i].table.t_fast,
                          p.results[i].table.t_slow, r.albedo, r.distance,
                          r.of ? r.of->name : std::string()});
        if (r.of && r.at_semi_major_axis) add_observations(*r.of, value_of(r.distance), observed);
      }
      output("sweep.svg",
             render_temperatures(points, s.grid, format_comparison(drawn), observed).svg);
    }
  }
  std::string why;
  if (!folder.replace(marker_name, marker_text(s.runs, states), why)) {
    complain(s.out + "/" + marker_name + ": " + why);
    files.not_written.push_back(s.out + "/" + marker_name);
  }
  return files;
}

// What an interrupted (or stopped) sweep says: how far it went, and how to go on.
void say_interrupted(const sweep_progress& p, const written_files& files, const char* how) {
  std::vector<std::string> left;
  for (std::size_t i = 0; i < p.s.runs.size(); ++i)
    if (p.outcomes[i].state != run_state::done) left.push_back(p.s.runs[i].name);
  std::string msg = std::string(how) + ": " + std::to_string(p.done) + " of " +
                    std::to_string(p.s.runs.size()) + " runs completed";
  std::string tables = files.said();
  if (!tables.empty()) msg += " (tables" + tables.substr(1) + ")";
  if (!left.empty()) {
    std::string names;
    for (std::size_t k = 0; k < left.size() && k < named_left; ++k)
      names += (k ? ", " : "") + in_quotes(left[k]);
    if (left.size() > named_left)
      names += " and " + std::to_string(left.size() - named_left) + " more";
    msg += "; to run the other " + std::to_string(left.size()) + " (" + names +
           "), give the same runs with --resume";
  }
  complain(msg);
}

// The runs, a few at once. Stopped short of processes or descriptors with
// none of its runs left to wait for, the sweep gives the runs the room its
// readers hold and goes on; `short_of` says what is short when that is not
// enough either.
void run_runs(sweep_progress& p, const sweep_folder& folder, std::vector<std::size_t> to_run,
              std::size_t jobs, readback_pool& pool, std::string& short_of) {
  const settings& s = p.s;
  for (;;) {
    runs_end end = run_all(s.program, folder, s.runs, to_run, jobs, p.outcomes,
                           [&](std::size_t i) { p.ended_one(i, pool); });
    if (end.killed > 0)
      complain(std::to_string(end.killed) + (end.killed == 1 ? " run" : " runs") +
               " still running " + std::to_string(kill_grace_ms / 1000) +
               " s after SIGTERM: killed (SIGKILL)");
    if (end.short_of.empty() || interrupted()) return;
    to_run.erase(to_run.begin(), to_run.begin() + static_cast<std::ptrdiff_t>(end.started));
    pool.wait();
    if (!pool.shed()) {
      short_of = "cannot start run " + s.runs[to_run.front()].name + ": " + end.short_of;
      return;
    }
  }
}

int run(int argc, char** argv) {
  settings s;
  if (int st = read_command_line(argc, argv, s); st >= 0) return st;
  if (int st = find_program(argc > 0 ? argv[0] : nullptr, s); st >= 0) return st;
  if (int st = refuse_outputs_on_inputs(s); st >= 0) return st;
  catch_interrupts();
  // Refused before anything is made when even one run, beside the marker,
  // would not have its descriptors.
  if (descriptor_room before = descriptors_now();
      !room_for_one_run(before, before.free - std::min(before.free, before.marker)))
    return 2;

  sweep_folder folder;
  prepared_folder prep = prepare_folder(s.out, s.mode, s.runs, folder, complain);
  if (prep.status >= 0) return prep.status;
  // Counted again with the marker open: what is left is the runs'.
  const descriptor_room room = descriptors_now();
  if (!room_for_one_run(room, room.free)) return 2;
  const bool alone = one_run_alone(room, room.free);
  const std::size_t fit = alone ? 1 : runs_within(room, room.free);
  sweep_progress p(s);
  p.terminal = standard_error_is_terminal();
  readback_pool pool(alone ? 0 : readers(std::min({s.jobs, s.runs.size(), fit})),
                     [&](std::size_t i) { p.read_one(i); });
  std::size_t redone = 0;
  if (int st = keep_done(p, prep, folder, pool, redone); st >= 0) return st;

  std::vector<std::size_t> to_run;
  for (std::size_t i = 0; i < s.runs.size(); ++i)
    if (p.outcomes[i].state != run_state::done) to_run.push_back(i);
  p.to_end = to_run.size();
  std::string short_of;
  if (!interrupted() && !to_run.empty())
    run_runs(p, folder, to_run, jobs_for(s, to_run.size(), room, fit, alone), pool, short_of);
  pool.wait();
  p.settle();
  if (p.terminal && !to_run.empty()) write_text(2, "\n");
  // A run the interrupt stopped is not done: its folder goes with it.
  for (std::size_t i : to_run)
    if (p.outcomes[i].state == run_state::interrupted) {
      std::string why;
      folder.remove_run_folder(s.runs[i].name, why);
    }
  say_failures(p);

  // Stopped short or interrupted, the tables hold the runs done; the
  // picture waits for the whole sweep.
  written_files files = write_outputs(p, folder, !interrupted() && short_of.empty());
  if (interrupted()) {
    say_interrupted(p, files, "interrupted");
    return 130;
  }
  if (!short_of.empty()) {
    complain(short_of);
    say_interrupted(p, files, "stopped");
    return 1;
  }
  int status = files.not_written.empty() ? 0 : 1;
  for (const run_outcome& o : p.outcomes)
    if (o.state != run_state::done) status = 1;
  std::string report =
      std::to_string(p.done) + " of " + std::to_string(s.runs.size()) + " runs done in " + s.out +
      "/" + (redone > 0 ? ", " + std::to_string(redone) + " redone" : "") + files.said() + "\n";
  if (!write_text(1, report)) {
    complain(std::string("(standard output): ") + std::strerror(errno));
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  binary_standard_streams();
  file_names_in_utf8();
  int status;
  try {
    std::vector<std::string> words = command_line(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    status = run(static_cast<int>(words.size()), pointers.data());
  } catch (const std::exception& e) {
    complain(e.what());
    status = 1;
  }
  hold_own_console();
  return status;
}
