// quelmarin-sweep: many runs of quelmarin at once, each in a folder of its
// own, then their table and one picture of them all.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis.h"
#include "csv.h"
#include "files.h"
#include "labels.h"
#include "plan.h"
#include "runner.h"
#include "summary.h"
#include "svg.h"

namespace {

// Runs a program once for each albedo and distance, then reads the data files back and writes a
// CSV table, a Markdown table and one picture. run goes through it in a fixed order: arguments,
// folder names and program path are checked before prepare_out touches the output folder, then
// run_all does the runs, and only when it was not interrupted are results read and outputs
// written. runs, outcomes and results share one index. A failed run, table or output sets the exit
// status to 1 but does not stop the work on the others.
constexpr const char* program_name = "quelmarin-sweep";
// The folder's own file: the runs it holds, and the lock that keeps a
// second sweep out of it.
constexpr const char* marker = ".quelmarin-sweep";
// Past this many runs, an overlay of spectra stops being readable.
constexpr std::size_t overlay_runs = 8;

// Repeats values the code holds elsewhere: the 8 of overlay_runs, the default folder, the limits
// of an option and the exit statuses. A change there has to be made here too.
const char usage_text[] =
    "Usage: quelmarin-sweep [ALBEDO,DISTANCE...] [--albedo VALUES --distance VALUES]\n"
    "                       [-f FILE] [-o OUT] [-j N] [--program PROGRAM] [--force]\n"
    "                       [--decimal-comma]\n"
    "Run quelmarin once for each albedo and distance, each run in a folder of\n"
    "its own, OUT/NAME, with the pair on its standard input as a student types\n"
    "it; then write OUT/runs.csv and OUT/runs.md, a line per run (its\n"
    "temperatures, Wien peaks and crossings), and OUT/sweep.svg, the spectra of\n"
    "up to 8 runs on one pair of axes, or the temperatures of more.\n"
    "\n"
    "  ALBEDO,DISTANCE       a pair, split at its one comma (0.3,1.5)\n"
    "  --albedo VALUES       with --distance, a grid of every albedo at every\n"
    "  --distance VALUES     distance; VALUES a list (0.39,0.72,1) or a range\n"
    "                        START:STOP:STEP (0.1:0.9:0.2 is 0.1 0.3 0.5 0.7 0.9)\n"
    "  -f FILE, --file=FILE  runs from FILE (- for standard input), a line each:\n"
    "                        ALBEDO DISTANCE [NAME]; # begins a comment\n"
    "  -o OUT, --output=OUT  the sweep's folder (default sweep)\n"
    "  -j N, --jobs=N        at most N runs at once (default: one per core)\n"
    "  --program PROGRAM     the program to run (default: quelmarin beside this one)\n"
    "  --force               replace an earlier sweep in OUT\n"
    "  --decimal-comma       in runs.csv, ';' between fields and a decimal comma\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "A run's folder is NAME from the file, or a0.3_d1.5 from its pair.\n"
    "Exit status: 0 every run and the picture done; 1 a run or an output failed;\n"
    "2 bad usage, or an OUT that holds an earlier sweep (without --force) or\n"
    "files of no sweep; 130 interrupted.\n";

void complain(const std::string& what) {
  write_text(2, std::string(program_name) + ": " + what + "\n");
}

// Returns the status, so that a caller can report and leave in one statement.
int usage_error(const std::string& what) {
  complain(what + "\nTry '" + program_name + " --help' for more information.");
  return 2;
}

bool read_whole(const std::string& path, std::string& content, std::string& err) {
  // "-" means descriptor 0, which the function did not open and therefore does not close on its
  // way out.
  int fd = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = std::strerror(errno);
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal may interrupt the read before any byte has come; that is no error, and the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = std::strerror(errno);
      if (fd != 0) ::close(fd);
      return false;
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
    // Tested after each piece, so an endless input stops at most one buffer past the limit.
    // Exactly 16777216 bytes are still accepted.
    if (content.size() > (std::size_t{1} << 24)) {
      err = "longer than 16 MiB";
      if (fd != 0) ::close(fd);
      return false;
    }
  }
  if (fd != 0) ::close(fd);
  return true;
}

// OUT made ready: made if missing; an earlier sweep's runs and outputs
// removed with --force; anything else in it refused. The lock on its
// marker is held until the process ends. Returns the exit status to end
// with, or -1 to go on.
int prepare_out(const std::string& out, bool force, const std::vector<sweep_run>& runs,
                int& lock_fd) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Makes only the last folder of the path; its parents must exist. EEXIST is also what a plain
  // file of that name gives, hence the folder test that follows.
  if (::mkdir(out.c_str(), 0777) != 0 && errno != EEXIST) {
    complain(out + ": " + std::strerror(errno));
    return 1;
  }
  if (!fs::is_directory(out, ec)) {
    complain(out + ": not a folder");
    return 2;
  }
  std::string mark = out + "/" + marker;
  // Has to be asked before the open below, which creates the marker and would make each folder
  // look like an earlier sweep's.
  bool earlier = fs::exists(mark, ec);
  bool empty = fs::is_empty(out, ec);
  if (ec) {
    complain(out + ": " + ec.message());
    return 1;
  }
  if (!earlier && !empty) {
    complain(out + ": holds files of no sweep; choose another folder with -o");
    return 2;
  }
  // No O_TRUNC: the marker still holds the names of the earlier runs, needed below. O_CLOEXEC
  // keeps the descriptor, and the lock with it, from passing to the programs started later.
  lock_fd = ::open(mark.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_fd < 0) {
    complain(mark + ": " + std::strerror(errno));
    return 1;
  }
  // Does not wait for a running sweep but refuses at once. It comes before the look at --force, so
  // that even --force cannot clear a folder in use.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    complain(out + ": another sweep is running in it");
    return 1;
  }
  if (earlier) {
    std::string old, err;
    // Opens and closes the marker a second time. An flock lock belongs to the open file it was
    // taken on, so this close does not release it.
    read_whole(mark, old, err);
    if (!force) {
      complain(out +
               ": holds an earlier sweep; --force replaces it, or choose another folder "
               "with -o");
      return 2;
    }
    // Only what the earlier sweep made: its runs' folders and its outputs.
    for (std::size_t start = 0; start < old.size();) {
      std::size_t end = old.find('\n', start);
      std::string name = old.substr(start, end == std::string::npos ? end : end - start);
      start = end == std::string::npos ? old.size() : end + 1;
      std::string why;
      // The name is about to become a path to delete, so it passes the same check as the name of a
      // new run, and one that fails is skipped.
      if (!check_name(name, why)) continue;
      fs::path p = fs::path(out) / name;
      // symlink_status looks at the entry itself: a link put in the place of a run's folder is not
      // followed and its target is not removed.
      if (fs::is_directory(fs::symlink_status(p, ec))) fs::remove_all(p, ec);
      if (ec) {
        complain(p.string() + ": " + ec.message());
        return 1;
      }
    }
    for (const char* own : {"runs.csv", "runs.md", "sweep.svg"})
      fs::remove(fs::path(out) / own, ec);
  }
  // What bears a run's name after the clearing was not in the earlier list. Links count as well,
  // even dangling ones, since the entry itself is looked at.
  for (const sweep_run& r : runs)
    if (fs::exists(fs::symlink_status(fs::path(out) / r.name, ec))) {
      complain((fs::path(out) / r.name).string() +
               ": already there, and not of an earlier sweep; remove it or choose another "
               "folder with -o");
      return 1;
    }
  // Written before the first run starts, so that after an interrupted sweep --force still knows
  // which folders to remove.
  std::string list;
  for (const sweep_run& r : runs) list += r.name + "\n";
  // Emptied first, as a shorter list would leave the tail of the old one behind it. Writing
  // through the locked descriptor keeps the marker the same file, and the lock on it valid.
  if (::ftruncate(lock_fd, 0) != 0 ||
      ::pwrite(lock_fd, list.data(), list.size(), 0) != static_cast<ssize_t>(list.size())) {
    complain(mark + ": " + std::strerror(errno));
    return 1;
  }
  return -1;
}

// A run ended well, read back as the companion reads it.
struct result {
  spectrum_table table;
  spectrum_summary summary;
  // Stays false for a run that failed or whose table did not read as whole; its line in the tables
  // then has no figures.
  bool read = false;
};

std::string shown_status(int status) {
  // Above 128 the status is taken as 128 plus the signal's number: 139 is shown as signal 11.
  return status > 128 ? "killed by signal " + std::to_string(status - 128)
                      : "status " + std::to_string(status);
}

// The report of a run, on one line per line it wrote, indented.
std::string indented(const std::string& report) {
  std::string out;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    out += "  " + report.substr(start, end == std::string::npos ? end : end - start) + "\n";
    // A report that ends in a newline gives no empty last line: "a\nb\n" becomes two lines, not
    // three.
    start = end == std::string::npos ? report.size() : end + 1;
  }
  return out;
}

std::string markdown_cell(const std::string& s) {
  std::string out;
  // A bare bar would end the cell and shift the rest of the row, so it gets a backslash before it.
  for (char c : s) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

// Returns the exit status. Nothing is created or removed before prepare_out, so a usage error
// leaves the output folder as it was.
int run(int argc, char** argv) {
  std::vector<sweep_run> runs;
  std::vector<std::string> albedos, distances;
  bool have_albedo = false, have_distance = false, force = false, decimal_comma = false;
  std::string out = "sweep", program;
  // hardware_concurrency gives 0 when the number of cores is not known; at least one run must be
  // allowed.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  // "--" turns this off, and each argument after it is read as a pair, whatever it begins with.
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    std::string v, err;
    // An option with a value: -x VALUE or -xVALUE (where it has a short
    // name), --name VALUE or --name=VALUE.
    auto is = [&](std::string_view shortname, std::string_view longname) {
      // The short name matches as a prefix, so -j4 is taken here as well as -j; `value` then tells
      // the two apart.
      return (!shortname.empty() && a.starts_with(shortname)) || a == longname ||
             a.starts_with(std::string(longname) + "=");
    };
    auto value = [&](std::string_view shortname, std::string_view longname,
                     std::string& into) -> bool {
      // Looks for the value after "=", then stuck to the short name, then in the next argument.
      // That last case moves `i`, so the loop does not see the value again as an argument of its
      // own.
      if (a.starts_with(std::string(longname) + "=")) {
        into = a.substr(longname.size() + 1);
      } else if (!shortname.empty() && a.starts_with(shortname) && a.size() > shortname.size()) {
        into = a.substr(shortname.size());
      } else if (i + 1 < argc) {
        into = argv[++i];
      } else {
        // The message is given here and the status dropped; the caller returns 2 when it gets
        // false.
        usage_error("option '" + std::string(a) + "' needs an argument");
        return false;
      }
      return true;
    };
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      std::fputs(usage_text, stdout);
      // The flush brings out a write error that buffering would hide, so help that could not be
      // written ends with 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (options && a == "--force") {
      force = true;
    } else if (options && a == "--decimal-comma") {
      decimal_comma = true;
    } else if (options && (is("", "--albedo") || is("", "--distance"))) {
      bool albedo = a.starts_with("--albedo");
      if (!value("", albedo ? "--albedo" : "--distance", v)) return 2;
      if (albedo ? have_albedo : have_distance)
        return usage_error(std::string("'") + (albedo ? "--albedo" : "--distance") +
                           "' given more than once");
      if (!parse_values(v, albedo ? albedos : distances, err))
        return usage_error((albedo ? "--albedo " : "--distance ") + err);
      (albedo ? have_albedo : have_distance) = true;
    } else if (options && is("-f", "--file")) {
      if (!value("-f", "--file", v)) return 2;
      std::string content;
      if (!read_whole(v, content, err)) {
        complain((v == "-" ? std::string("(standard input)") : v) + ": " + err);
        return 2;
      }
      if (!parse_run_file(content, runs, err))
        return usage_error((v == "-" ? std::string("(standard input)") : v) + ": " + err);
    } else if (options && is("-o", "--output")) {
      if (!value("-o", "--output", out)) return 2;
    } else if (options && is("-j", "--jobs")) {
      if (!value("-j", "--jobs", v)) return 2;
      unsigned n = 0;
      auto r = std::from_chars(v.data(), v.data() + v.size(), n);
      // The whole text must be used up, which refuses "4x"; a number too large for unsigned comes
      // back as an error in r.ec.
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n == 0 || n > 1024)
        return usage_error("-j '" + v + "': a number of runs from 1 to 1024");
      jobs = n;
    } else if (options && is("", "--program")) {
      if (!value("", "--program", program)) return 2;
    } else if (options && a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') &&
               a[1] != '.') {
      return usage_error("unknown option '" + std::string(a) + "'");
    } else {
      sweep_run r;
      if (!parse_pair(a, r, err)) return usage_error(err);
      runs.push_back(std::move(r));
    }
  }
  if (have_albedo != have_distance)
    return usage_error(have_albedo ? "--albedo needs --distance" : "--distance needs --albedo");
  // Checked on the product, before the grid is built. Without a grid it is 0.
  if (albedos.size() * distances.size() > max_runs)
    return usage_error("the grid has more than " + std::to_string(max_runs) + " runs");
  // With a single albedo there is nothing to plot against albedo, and the picture of temperatures
  // gets no second panel.
  const bool grid = have_albedo && albedos.size() > 1;
  // Grid runs follow those from pairs and files. The distance changes fastest: albedos 0.1 and 0.3
  // at distances 1 and 2 give 0.1 1, 0.1 2, 0.3 1, 0.3 2.
  for (const std::string& al : albedos)
    for (const std::string& d : distances) runs.push_back({al, d, ""});
  if (runs.empty()) return usage_error("no run: give pairs, a grid or a file of runs");
  if (runs.size() > max_runs) return usage_error("more than " + std::to_string(max_runs) + " runs");
  if (out.empty()) return usage_error("the folder name is empty");
  // Each run its own folder.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].name.empty()) runs[i].name = default_name(runs[i]);
    std::string err;
    if (!check_name(runs[i].name, err)) return usage_error(err);
    // Compares with the runs before this one, whose names are already filled in. The same pair
    // given twice without names is therefore refused, as both would be a0.3_d1.5.
    for (std::size_t j = 0; j < i; ++j)
      if (runs[j].name == runs[i].name)
        return usage_error("two runs would share the folder '" + runs[i].name +
                           "'; give them names of their own");
  }
  if (program.empty()) {
    program = program_beside("quelmarin");
    // Without /proc, the name this program was started by.
    std::string_view self = argv[0];
    if (program.empty() && self.find('/') != std::string_view::npos)
      program = std::string(self.substr(0, self.rfind('/') + 1)) + "quelmarin";
    if (program.empty()) return usage_error("cannot tell where quelmarin is; give --program");
  }
  // A name without a slash is taken from the current folder; PATH is not searched.
  if (program.front() != '/') {
    // Made absolute: each run starts in its own folder.
    std::error_code ec;
    program = std::filesystem::absolute(program, ec).string();
  }
  // Asked once here, so that a wrong path is one usage error instead of a failure for each run,
  // and comes before the output folder is touched.
  if (::access(program.c_str(), X_OK) != 0)
    return usage_error(program + ": " + std::strerror(errno) + " (--program names the program)");

  int lock_fd = -1;
  int early = prepare_out(out, force, runs, lock_fd);
  // -1 means go on; 0 or more is the status to end with.
  if (early >= 0) return early;

  bool terminal = ::isatty(2) == 1;
  auto progress = [&](std::size_t ended) {
    // The carriage return rewrites one line over and over, which makes sense on a terminal but
    // would clutter a log.
    if (terminal)
      write_text(2, "\r" + std::to_string(ended) + "/" + std::to_string(runs.size()) + " runs");
  };
  std::vector<run_outcome> outcomes;
  bool whole = run_all(program, out, runs, jobs, outcomes, progress);
  if (terminal) write_text(2, "\n");

  int status = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const run_outcome& o = outcomes[i];
    if (o.state != run_state::failed) continue;
    status = 1;
    std::string report = indented(o.report);
    // complain ends its message with a newline of its own, so the last one of the report is taken
    // off.
    if (!report.empty()) report.pop_back();
    complain("run " + runs[i].name + " (" + runs[i].albedo + " " + runs[i].distance +
             ") failed with " + shown_status(o.status) +
             (report.empty() ? std::string() : ":\n" + report));
  }
  // Ends before anything is read back: an interrupted sweep leaves the folders of its runs but no
  // runs.csv, runs.md or sweep.svg.
  if (!whole) {
    std::string done;
    std::size_t n = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (outcomes[i].state == run_state::done) {
        done +=
            (n++ ? ", " : "") + runs[i].name + " (" + runs[i].albedo + " " + runs[i].distance + ")";
      }
    complain("interrupted: " + std::to_string(n) + " of " + std::to_string(runs.size()) +
             " runs completed" + (n ? ": " + done : std::string()));
    return 130;
  }

  // Each run read back, as the companion reads it. Past eight runs the
  // picture needs their temperatures alone: their rows are let go as they
  // are read, so that a long sweep holds one table at a time.
  std::size_t done_runs = static_cast<std::size_t>(
      std::count_if(outcomes.begin(), outcomes.end(),
                    [](const run_outcome& o) { return o.state == run_state::done; }));
  const bool overlay = done_runs <= overlay_runs;
  // Given its full size at once and not resized later, because `drawn` keeps pointers to its
  // elements.
  std::vector<result> results(runs.size());
  std::vector<named_run> drawn;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (outcomes[i].state != run_state::done) continue;
    std::string path = out + "/" + runs[i].name + "/quelmarin.dat";
    table_error err;
    file_identity id;
    if (!read_table_file(path, results[i].table, err, id) ||
        results[i].table.end != table_end::whole) {
      // A file that could not be read has its reason in `err`. One that reads well but stops short
      // leaves err.what empty, and cut_message explains it instead.
      complain(path + (err.line > 0 ? ":" + std::to_string(err.line) : std::string()) + ": " +
               (err.what.empty() ? cut_message(results[i].table) : err.what));
      status = 1;
      continue;
    }
    // The summary has to be made while the rows are there; they may be released just below.
    results[i].summary = summarize(results[i].table);
    results[i].read = true;
    // Swapping with an empty vector gives the memory back, where clear() would keep it reserved.
    // The temperatures stay in the table.
    if (!overlay) std::vector<table_row>().swap(results[i].table.rows);
    drawn.push_back({&results[i].table, &results[i].summary, runs[i].name});
  }

  // The table of runs, in the order given, also those that failed (their
  // figures empty).
  csv_writer csv{decimal_comma, {}};
  std::vector<std::string> heading = {"nombre", "albedo", "distancia (UA)"};
  heading.insert(heading.end(), figure_headings().begin(), figure_headings().end());
  heading.push_back("carpeta");
  csv.line(heading);
  // The cells are kept as text, the heading as row 0, and joined into a table once all rows are
  // there.
  std::vector<std::vector<std::string>> md = {{"nombre", "albedo", "distancia (UA)"}};
  md[0].insert(md[0].end(), std::begin(figure_columns), std::end(figure_columns));
  md[0].push_back("carpeta");
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::string folder = out + "/" + runs[i].name;
    std::vector<std::string> row = {csv.text(runs[i].name), csv.decimal(runs[i].albedo),
                                    csv.decimal(runs[i].distance)};
    std::vector<std::string> text_row = {runs[i].name, runs[i].albedo, runs[i].distance};
    if (results[i].read) {
      run_figures f = figures_of(results[i].table, results[i].summary);
      std::vector<std::string> cells = csv.figures(f), shown = figures_text(f);
      row.insert(row.end(), cells.begin(), cells.end());
      text_row.insert(text_row.end(), shown.begin(), shown.end());
    } else {
      // The count must equal the number of figure columns in the heading, or the folder would
      // slide out of its column. The same holds for the Markdown row below.
      row.insert(row.end(), 6, "");
      text_row.insert(text_row.end(), 6, "falló");
    }
    row.push_back(csv.text(folder));
    text_row.push_back(folder);
    csv.line(row);
    md.push_back(std::move(text_row));
  }
  std::string table = "|";
  for (const std::string& h : md[0]) table += " " + markdown_cell(h) + " |";
  table += "\n|";
  for (std::size_t k = 0; k < md[0].size(); ++k)
    table += k < 3 || k + 1 == md[0].size() ? "---|" : "---:|";
  table += "\n";
  for (std::size_t r = 1; r < md.size(); ++r) {
    table += "|";
    for (const std::string& c : md[r]) table += " " + markdown_cell(c) + " |";
    table += "\n";
  }
  std::string why;
  auto write_output = [&](const std::string& path, const std::string& content) {
    // A failed output is reported and sets the status, but the function returns normally, so the
    // outputs after it are still tried.
    if (write_image(path, content, {}, why)) return;
    complain(path + ": " + why);
    status = 1;
  };
  write_output(out + "/runs.csv", csv.out);
  write_output(out + "/runs.md", table);

  // One picture of them all, by the companion's own drawing.
  std::string picture = out + "/sweep.svg";
  // Both tables are already written by now, so a sweep in which nothing could be drawn still
  // leaves its list of runs.
  if (drawn.empty()) {
    complain(picture + ": no run to draw");
    return 1;
  }
  std::string svg;
  // Decided from the runs that ended well, before their files were read; if some then proved
  // unreadable, the overlay simply has fewer spectra.
  if (overlay) {
    svg = render_picture(drawn, format_summaries(drawn)).svg;
  } else {
    std::vector<temperature_point> points;
    // Goes through `runs` rather than `drawn`, because the albedo and the distance are needed both
    // as numbers and as the text given.
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (results[i].read)
        points.push_back({value_of(runs[i].albedo), value_of(runs[i].distance),
                          results[i].table.t_fast, results[i].table.t_slow, runs[i].albedo,
                          runs[i].distance});
    svg = render_temperatures(points, grid, format_comparison(drawn)).svg;
  }
  write_output(picture, svg);
  // Counts the runs whose tables were read whole, which can be fewer than those whose program
  // ended well.
  std::size_t ok = drawn.size();
  std::string report = std::to_string(ok) + " of " + std::to_string(runs.size()) +
                       " runs done in " + out + "/: " + out + "/runs.csv, " + out + "/runs.md, " +
                       picture + "\n";
  if (!write_text(1, report)) {
    complain(std::string("(standard output): ") + std::strerror(errno));
    status = 1;
  }
  ::close(lock_fd);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // An exception that gets this far, such as a failed allocation, becomes a message and status 1
  // instead of an abort.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    complain(e.what());
    return 1;
  }
}
