// quelmarin-plot: the spectrum of a data file of quelmarin as an SVG, PNG or
// PDF image, and a summary of it on standard output.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "catalogue.h"
#include "console.h"
#include "csv.h"
#include "files.h"
#include "labels.h"
#include "ladder.h"
#include "options.h"
#include "paths.h"
#include "render.h"
#include "summary.h"
#include "svg.h"
#include "svg_temperatures.h"

namespace {

// A plain pointer, so it has to be joined to a std::string: complain's parentheses build the rest
// of the message first, as two pointers cannot be added.
constexpr const char* program = "quelmarin-plot";

const char usage_text[] =
    "Usage: quelmarin-plot [FILE...] [-o OUT] [--csv CSV [--decimal-comma]] [--partial]\n"
    "                      [--cuerpo NAME] [--catalogo FILE] [--eta N] [--emisividad N]\n"
    "                      [--capas N] [--temperaturas] [--anterior FILE]\n"
    "       quelmarin-plot --lista-cuerpos [--catalogo FILE]\n"
    "Plot the spectrum in FILE, a data file written by quelmarin (default\n"
    "quelmarin.dat; - reads standard input), as an image, and print a\n"
    "summary of it: the run that made it, the peak of each curve, where the\n"
    "emitted flux overtakes the reflected one, and the emitted flux integrated\n"
    "over the table. With several files, every run on one pair of axes, a\n"
    "colour each, and a summary of each run, then a table comparing them.\n"
    "\n"
    "  -o OUT, --output=OUT  write the image to OUT (default: beside FILE, named\n"
    "                        after it with .svg for its extension, as venus.dat\n"
    "                        gives venus.svg; quelmarin.svg for standard input;\n"
    "                        with several files, comparacion.svg beside the first):\n"
    "                        PNG for a name ending in .png, PDF for .pdf, else\n"
    "                        SVG; with -o - (or another name of standard output)\n"
    "                        the SVG goes to standard output and the summary to\n"
    "                        standard error\n"
    "  --csv CSV             also write the table to CSV for a spreadsheet: the run's\n"
    "                        albedo, distance and temperatures, then one line per row\n"
    "                        (wavelength in m and in µm, the three fluxes); with\n"
    "                        several files, one CSV a run named after CSV and the\n"
    "                        file (--csv t.csv and venus.dat give t-venus.csv) and\n"
    "                        the comparison in t-comparacion.csv\n"
    "  --decimal-comma       in the CSV, ';' between fields and a decimal comma, as a\n"
    "                        spreadsheet in a Spanish locale reads numbers\n"
    "  --partial             draw a table cut short (by a run killed mid-table or\n"
    "                        a full disk) rather than refuse it; the summary and\n"
    "                        the picture say it is incomplete\n"
    "  --cuerpo NAME         the file is that body's of the catalogue (tierra,\n"
    "                        júpiter; tierra:2 with its second albedo): the\n"
    "                        summary adds the ladder of temperatures between the\n"
    "                        fast rotator and the subsolar point, and the\n"
    "                        temperatures observed on it; without it, a file\n"
    "                        whose pair is a body's gets them too\n"
    "  --catalogo FILE       the bodies of FILE instead of the programs' own\n"
    "  --eta N               the standard thermal model's beaming parameter\n"
    "                        (default 0.756)\n"
    "  --emisividad N        and its emissivity (default 0.9)\n"
    "  --capas N             greenhouse layers of the ladder's last rung (default 1)\n"
    "  --temperaturas        draw the temperatures of the files against their\n"
    "                        distances, with the bodies' observed temperatures,\n"
    "                        instead of their spectra\n"
    "  --anterior FILE       also draw the run of FILE, the one before, in faint grey\n"
    "                        behind the others, on their axes; the summary leaves it\n"
    "                        out\n"
    "  --lista-cuerpos       print the catalogue's bodies, one a line: key, name,\n"
    "                        albedo and distance in AU as a sweep runs them, separated\n"
    "                        by ';' (tierra;Tierra;0.306;1.0000), and exit\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "Exit status: 0 done; 1 a data file is bad, cut short (without --partial)\n"
    "or unreadable, or the image could not be made or written; 2 bad usage, or\n"
    "PNG or PDF asked of a build without them.\n";

// The line --help adds about this build's formats.
const char* formats_text() {
  // PNG is asked about for PDF too: the two are taken to come and go together in a build.
  return renders(image_format::png) ? "This build writes SVG, PNG and PDF.\n"
                                    : "This build writes SVG alone: PNG and PDF need librsvg.\n";
}

// A message on standard error, as text of the program like the summary.
void complain(const std::string& what) { write_text(2, program + (": " + what + "\n")); }

// Returns the exit status for bad usage, so that run() can complain and leave in one statement.
int usage_error(const std::string& what) {
  complain(what + "\nTry '" + program + " --help' for more information.");
  return 2;
}

// A data file given on the command line, once read.
struct input {
  std::string name, shown;
  spectrum_table table;
  spectrum_summary summary;
  file_identity id;
  body_match match;  // the catalogue's body it was made from, if any
};

// Reads one data file; false, with what to say in `why`, when it cannot be
// drawn.
bool read_input(input& in, bool partial, std::string& why) {
  table_error err;
  auto waiting = [&] {
    complain(in.shown + ": a run of quelmarin is writing it; waiting for it to finish");
  };
  if (!read_table_file(in.name, in.table, err, in.id, waiting)) {
    std::string where = err.line > 0 ? in.shown + ":" + std::to_string(err.line) : in.shown;
    why = where + ": " + err.what;
    return false;
  }
  // A run killed mid-table or stopped by a full disk leaves a table that
  // looks like a spectrum; only --partial draws it, saying so.
  if (in.table.end != table_end::whole && !partial) {
    why = in.shown + ":" + std::to_string(in.table.end_line) + ": " + cut_message(in.table);
    return false;
  }
  in.summary = summarize(in.table);
  return true;
}

// What to do about an output named as a file read.
constexpr const char* image_advice = "choose another image name with -o";
constexpr const char* csv_advice = "choose another CSV name with --csv";
constexpr const char* stdout_advice = "send standard output elsewhere";

// Says that an output is file i of those read.
void refuse_input(const std::string& output, const files_read& f, int i, const char* advice) {
  complain(on_input_text(output, f, i) + "; " + advice);
}

// Standard output (the summary, the list of bodies, -o -) onto a file
// read: said and true.
bool refuse_standard_output(const files_read& f) {
  int i = standard_output_input(f.ids);
  if (i < 0) return false;
  refuse_input("(standard output)", f, i, stdout_advice);
  return true;
}

// Writes one output file; false, said on standard error, when it cannot.
bool write_output(const std::string& path, std::string_view content, const files_read& f,
                  const char* advice) {
  std::string why;
  if (write_image(path, content, f.ids, why)) return true;
  if (why == data_file_refusal) {
    refuse_input(shown_name(path), f, input_named(path, f.ids), advice);
  } else {
    complain((path == "-" ? std::string("(standard output)") : shown_name(path)) + ": " + why);
  }
  return false;
}

enum option_id {
  help,
  partial_opt,
  decimal_comma_opt,
  csv_opt,
  output_opt,
  body_opt,
  catalogue_opt,
  eta_opt,
  emissivity_opt,
  layers_opt,
  temperatures_opt,
  previous_opt,
  list_bodies_opt,
};

const std::vector<option_spec> option_specs = {
    {help, "-h", "--help", option_value::none},
    {partial_opt, "", "--partial", option_value::none},
    {decimal_comma_opt, "", "--decimal-comma", option_value::none},
    {csv_opt, "", "--csv", option_value::required},
    {output_opt, "-o", "--output", option_value::required},
    {body_opt, "", "--cuerpo", option_value::required},
    {catalogue_opt, "", "--catalogo", option_value::required},
    {eta_opt, "", "--eta", option_value::required},
    {emissivity_opt, "", "--emisividad", option_value::required},
    {layers_opt, "", "--capas", option_value::required},
    {temperatures_opt, "", "--temperaturas", option_value::none},
    {previous_opt, "", "--anterior", option_value::required},
    {list_bodies_opt, "", "--lista-cuerpos", option_value::none},
};

// What the command line asks for.
struct settings {
  std::vector<std::string> data;
  std::string image, csv, body, catalogue_file, previous;
  bool have_image = false, have_csv = false, partial = false, decimal_comma = false,
       temperatures = false, have_previous = false, list_bodies = false;
  ladder_settings ladder;
  std::vector<std::string> csvs;  // the CSV of each run, then the comparison's
};

// A number an option takes, within its bounds: false with the message said.
bool number_option(const command_word& w, double lo, double hi, bool lo_open, double& into) {
  double v = 0;
  const std::string& t = w.value;
  if (!number_from_text(t, v) || !(v <= hi) || !(lo_open ? v > lo : v >= lo)) {
    usage_error(w.given + " '" + shown_name(t) + "': a number " + (lo_open ? "above " : "from ") +
                shortest_text(lo, 6) + (lo_open ? " up to " : " to ") + shortest_text(hi, 6));
    return false;
  }
  into = v;
  return true;
}

// The files, the outputs and the options; -1 to go on, else the status.
int read_command_line(int argc, char** argv, settings& s) {
  std::vector<command_word> words;
  std::string err;
  if (!scan_options(argc, argv, option_specs, false, words, err, shown_name))
    return usage_error(err);
  for (const command_word& w : words) {
    double v = 0;
    switch (w.id) {
      case help:
        std::fputs(usage_text, stdout);
        std::fputs(formats_text(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case partial_opt: s.partial = true; break;
      case decimal_comma_opt: s.decimal_comma = true; break;
      case temperatures_opt: s.temperatures = true; break;
      case list_bodies_opt: s.list_bodies = true; break;
      case previous_opt:
        s.previous = w.value;
        s.have_previous = true;
        break;
      case csv_opt:
        s.csv = w.value;
        s.have_csv = true;
        break;
      case output_opt:
        s.image = w.value;
        s.have_image = true;
        break;
      case body_opt: s.body = w.value; break;
      case catalogue_opt: s.catalogue_file = w.value; break;
      case eta_opt:
        if (!number_option(w, 0, 100, true, s.ladder.eta)) return 2;
        break;
      case emissivity_opt:
        if (!number_option(w, 0, 1, true, s.ladder.emissivity)) return 2;
        break;
      case layers_opt:
        if (!number_option(w, 0, 1000, false, v)) return 2;
        if (v != std::floor(v)) return usage_error(w.given + " '" + w.value + "': a whole number");
        s.ladder.layers = static_cast<int>(v);
        break;
      default: s.data.push_back(w.value);
    }
  }
  if (s.list_bodies) {
    if (!s.data.empty() || s.have_previous)
      return usage_error("--lista-cuerpos reads no data file");
    return -1;
  }
  if (s.data.empty()) s.data.emplace_back("quelmarin.dat");
  const bool several = s.data.size() > 1;
  for (const std::string& d : s.data)
    if (d.empty()) return usage_error("the data file name is empty");
  if (s.have_previous && s.previous.empty())
    return usage_error("the --anterior file name is empty");
  if (s.have_previous && s.temperatures)
    return usage_error("--anterior draws a spectrum behind the others, not with --temperaturas");
  if (std::count(s.data.begin(), s.data.end(), "-") + (s.previous == "-" ? 1 : 0) > 1)
    return usage_error("standard input ('-') given more than once");
  if (several && !s.body.empty())
    return usage_error(
        "--cuerpo names the body of one file; of several, each is found by its pair");
  if (!s.have_image)
    s.image = several ? default_comparison_image(s.data[0]) : default_image(s.data[0]);
  if (s.image.empty()) return usage_error("the image name is empty");
  if (s.have_csv && s.csv.empty()) return usage_error("the CSV name is empty");
  // The summary has standard output; the table needs a file of its own.
  if (s.have_csv && names_standard_output(s.csv))
    return usage_error("the CSV goes to a file, not to standard output");
  // One CSV a run, and the comparison, each a name of its own.
  if (s.have_csv) {
    if (several) {
      for (const std::string& d : s.data) s.csvs.push_back(csv_for(s.csv, d));
      s.csvs.push_back(csv_for(s.csv, "comparacion"));
    } else {
      s.csvs.push_back(s.csv);
    }
  }
  // By the file each name leads to, not by its text: x.svg and ./x.svg,
  // or a link and its file, are one.
  for (std::size_t i = 0; i < s.csvs.size(); ++i) {
    if (same_output(s.csvs[i], s.image))
      return usage_error("the CSV and the image " +
                         std::string(s.csvs[i] == s.image ? "have one name" : "are one file") +
                         ", '" + shown_name(s.image) + "'");
    for (std::size_t j = 0; j < i; ++j)
      if (same_output(s.csvs[j], s.csvs[i]))
        return usage_error("two CSV files would " +
                           std::string(s.csvs[j] == s.csvs[i] ? "have one name" : "be one file") +
                           ", '" + shown_name(s.csvs[i]) +
                           "'; give the data files names of their own");
  }
  if (!renders(format_for(s.image))) return usage_error(shown_name(s.image) + ": " + no_renderer);
  return -1;
}

// The catalogue of bodies: the programs' own, or a teacher's; -1 to go on.
int load_catalogue(const settings& s, catalogue& c, files_read& read) {
  if (s.catalogue_file.empty()) {
    c = builtin_catalogue();
    return -1;
  }
  std::string text, why;
  bool more = false;
  file_identity id;
  std::string shown = s.catalogue_file == "-" ? "(standard input)" : shown_name(s.catalogue_file);
  if (!read_file(s.catalogue_file, std::size_t{4} << 20, text, why, &more, &id)) {
    complain(shown + ": " + why);
    return 2;
  }
  read.add(id, "the catalogue", shown);
  // Before its text is judged: `> c.csv` has emptied it already.
  if (refuse_standard_output(read)) return 1;
  catalogue_error err;
  if (more) return usage_error(shown + ": longer than 4 MiB");
  if (!read_catalogue(text, c, err))
    return usage_error(shown + ":" + std::to_string(err.line) + ": " + err.what);
  return -1;
}

// Each run's body, named or found by its pair, and its ladder for the
// summary; -1 to go on.
int attach_bodies(const settings& s, const catalogue& c, std::vector<input>& inputs,
                  std::vector<named_run>& runs) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    body_match m;
    if (!s.body.empty()) {
      std::size_t albedo = 0;
      std::string err;
      const body* b = find_body(c, s.body, &albedo, err);
      if (!b) return usage_error("--cuerpo " + err);
      m = named_body(*b, albedo, inputs[i].summary);
    } else {
      m = match_body(c, inputs[i].summary);
    }
    inputs[i].match = m;
    if (m.b) runs[i].extra = format_ladder(inputs[i].table, m, c, s.ladder);
  }
  return -1;
}

// The temperature picture of the files: each a point where the pair it
// was made from can be read back, and a body's observations beside it.
svg_picture temperature_picture(const std::vector<input>& inputs, const std::string& text) {
  std::vector<temperature_point> points;
  std::vector<observed_mark> observed;
  for (const input& in : inputs) {
    const run_parameters& r = in.summary.run;
    bool found = r.kind == run_kind::found;
    points.push_back({found ? r.albedo : std::nan(""), found ? r.distance : std::nan(""),
                      in.table.t_fast, in.table.t_slow, shortest_text(r.albedo, 6),
                      shortest_text(r.distance, 6), in.match.b ? in.match.b->name : std::string()});
    if (found && in.match.b) add_observations(*in.match.b, r.distance, observed);
  }
  return render_temperatures(points, false, text, observed);
}

// The catalogue's bodies, one a line, with the pair a sweep runs each at.
int list_bodies(const catalogue& c) {
  std::string out;
  for (const body& b : c.bodies)
    out += b.key + ";" + b.name + ";" + b.albedos.front().text + ";" + b.distance.text + "\n";
  if (write_text(1, out)) return 0;
  complain(std::string("(standard output): ") + std::strerror(errno));
  return 1;
}

int run(int argc, char** argv) {
  settings s;
  if (int st = read_command_line(argc, argv, s); st >= 0) return st;
  catalogue c;
  files_read read;
  if (int st = load_catalogue(s, c, read); st >= 0) return st;
  if (s.list_bodies) return list_bodies(c);

  // Every file is read, and every bad one said, before anything is drawn;
  // but standard output onto one first (`> quelmarin.dat` has emptied it).
  std::vector<input> inputs(s.data.size());
  std::vector<std::string> bad;
  auto read_one = [&](input& in, const std::string& name) {
    in.name = name;
    in.shown = name == "-" ? "(standard input)" : shown_name(name);
    std::string why;
    if (!read_input(in, s.partial, why)) bad.push_back(why);
    read.add(in.id, "the data file", in.shown);
  };
  for (std::size_t i = 0; i < s.data.size(); ++i) read_one(inputs[i], s.data[i]);
  input previous;
  if (s.have_previous) read_one(previous, s.previous);
  // Refused before anything is written: an output that is a file read,
  // standard output among them (the summary goes there, and -o - the
  // image), however it was named.
  if (refuse_standard_output(read)) return 1;
  for (const std::string& why : bad) complain(why);
  if (!bad.empty()) return 1;
  std::vector<named_run> runs;
  runs.reserve(inputs.size());
  for (const input& in : inputs) runs.push_back({&in.table, &in.summary, in.shown});
  named_run previous_run{&previous.table, &previous.summary, previous.shown};
  if (int st = attach_bodies(s, c, inputs, runs); st >= 0) return st;
  if (int i = input_named(s.image, read.ids); i >= 0) {
    refuse_input(shown_name(s.image), read, i, image_advice);
    return 1;
  }
  for (const std::string& csv : s.csvs)
    if (int i = input_named(csv, read.ids); i >= 0) {
      refuse_input(shown_name(csv), read, i, csv_advice);
      return 1;
    }

  std::string text = format_summaries(runs);
  svg_picture picture = s.temperatures
                            ? temperature_picture(inputs, text)
                            : render_picture(runs, text, s.have_previous ? &previous_run : nullptr);
  image_format format = format_for(s.image);
  std::string rendered, why;
  if (format != image_format::svg &&
      !render_image(picture.svg, format, picture.width, picture.height, rendered, why)) {
    complain(shown_name(s.image) + ": " + why);
    return 1;
  }
  bool to_stderr = names_standard_output(s.image);
  if (!write_output(s.image, format == image_format::svg ? picture.svg : rendered, read,
                    image_advice))
    return 1;
  std::string report;
  std::string shown_image = s.image == "-" ? "(salida estándar)" : shown_name(s.image);
  for (const input& in : inputs) report += in.shown + ": imagen en " + shown_image + "\n";
  for (std::size_t i = 0; i < s.csvs.size(); ++i) {
    bool comparison = i == inputs.size();
    std::string content = comparison
                              ? format_comparison_csv(runs, s.decimal_comma)
                              : format_csv(inputs[i].table, inputs[i].summary, s.decimal_comma);
    if (!write_output(s.csvs[i], content, read, csv_advice)) return 1;
    report += (comparison ? std::string("comparación") : inputs[i].shown) + ": tabla en " +
              shown_name(s.csvs[i]) + "\n";
  }
  report += text;
  if (!write_text(to_stderr ? 2 : 1, report)) {
    if (!to_stderr) complain(std::string("(standard output): ") + std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  binary_standard_streams();
  int status;
  try {
    status = run(argc, argv);
  } catch (const std::exception& e) {
    complain(e.what());
    status = 1;
  }
  hold_own_console();
  return status;
}
