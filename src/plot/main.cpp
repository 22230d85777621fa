// quelmarin-plot: the spectrum of a data file of quelmarin as an SVG, PNG or
// PDF image, and a summary of it on standard output.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "console.h"
#include "csv.h"
#include "files.h"
#include "options.h"
#include "paths.h"
#include "render.h"
#include "summary.h"
#include "svg.h"

namespace {

constexpr const char* program = "quelmarin-plot";

const char usage_text[] =
    "Usage: quelmarin-plot [FILE...] [-o OUT] [--csv CSV [--decimal-comma]] [--partial]\n"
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
    "  -h, --help            show this help and exit\n"
    "\n"
    "Exit status: 0 done; 1 a data file is bad, cut short (without --partial)\n"
    "or unreadable, or the image could not be made or written; 2 bad usage, or\n"
    "PNG or PDF asked of a build without them.\n";

// The line --help adds about this build's formats.
const char* formats_text() {
  return renders(image_format::png) ? "This build writes SVG, PNG and PDF.\n"
                                    : "This build writes SVG alone: PNG and PDF need librsvg.\n";
}

// A message on standard error, as text of the program like the summary.
void complain(const std::string& what) { write_text(2, program + (": " + what + "\n")); }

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
};

// Reads one data file; false, said on standard error, when it cannot be
// drawn.
bool read_input(input& in, bool partial) {
  table_error err;
  auto waiting = [&] {
    complain(in.shown + ": a run of quelmarin is writing it; waiting for it to finish");
  };
  if (!read_table_file(in.name, in.table, err, in.id, waiting)) {
    std::string where = err.line > 0 ? in.shown + ":" + std::to_string(err.line) : in.shown;
    complain(where + ": " + err.what);
    return false;
  }
  // A run killed mid-table or stopped by a full disk leaves a table that
  // looks like a spectrum; only --partial draws it, saying so.
  if (in.table.end != table_end::whole && !partial) {
    complain(in.shown + ":" + std::to_string(in.table.end_line) + ": " + cut_message(in.table));
    return false;
  }
  in.summary = summarize(in.table);
  return true;
}

// What to do about an output named as a data file.
constexpr const char* image_advice = "choose another image name with -o";
constexpr const char* csv_advice = "choose another CSV name with --csv";

void refuse_data_file(const std::string& path, const char* advice) {
  complain(shown_name(path) + ": " + std::string(data_file_refusal) + "; " + advice);
}

// Writes one output file; false, said on standard error, when it cannot.
bool write_output(const std::string& path, std::string_view content,
                  const std::vector<file_identity>& inputs, const char* advice) {
  std::string why;
  if (write_image(path, content, inputs, why)) return true;
  if (why == data_file_refusal) {
    refuse_data_file(path, advice);
  } else {
    complain((path == "-" ? std::string("(standard output)") : shown_name(path)) + ": " + why);
  }
  return false;
}

enum option_id { help, partial_opt, decimal_comma_opt, csv_opt, output_opt };

const std::vector<option_spec> option_specs = {
    {help, "-h", "--help", option_value::none},
    {partial_opt, "", "--partial", option_value::none},
    {decimal_comma_opt, "", "--decimal-comma", option_value::none},
    {csv_opt, "", "--csv", option_value::required},
    {output_opt, "-o", "--output", option_value::required},
};

int run(int argc, char** argv) {
  std::vector<std::string> data;
  std::string image, csv;
  bool have_image = false, partial = false, have_csv = false, decimal_comma = false;
  std::vector<command_word> words;
  std::string err;
  if (!scan_options(argc, argv, option_specs, false, words, err, shown_name))
    return usage_error(err);
  for (const command_word& w : words) {
    switch (w.id) {
      case help:
        std::fputs(usage_text, stdout);
        std::fputs(formats_text(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case partial_opt: partial = true; break;
      case decimal_comma_opt: decimal_comma = true; break;
      case csv_opt:
        csv = w.value;
        have_csv = true;
        break;
      case output_opt:
        image = w.value;
        have_image = true;
        break;
      default: data.push_back(w.value);
    }
  }
  if (data.empty()) data.emplace_back("quelmarin.dat");
  const bool several = data.size() > 1;
  for (const std::string& d : data)
    if (d.empty()) return usage_error("the data file name is empty");
  if (std::count(data.begin(), data.end(), "-") > 1)
    return usage_error("standard input ('-') given more than once");
  if (!have_image) image = several ? default_comparison_image(data[0]) : default_image(data[0]);
  if (image.empty()) return usage_error("the image name is empty");
  if (have_csv && csv.empty()) return usage_error("the CSV name is empty");
  // The summary has standard output; the table needs a file of its own.
  if (have_csv && csv == "-") return usage_error("the CSV goes to a file, not to standard output");
  // One CSV a run, and the comparison, each a name of its own.
  std::vector<std::string> csvs;
  if (have_csv) {
    if (several) {
      for (const std::string& d : data) csvs.push_back(csv_for(csv, d));
      csvs.push_back(csv_for(csv, "comparacion"));
    } else {
      csvs.push_back(csv);
    }
  }
  for (std::size_t i = 0; i < csvs.size(); ++i) {
    if (csvs[i] == image)
      return usage_error("the CSV and the image have one name, '" + shown_name(image) + "'");
    for (std::size_t j = 0; j < i; ++j)
      if (csvs[j] == csvs[i])
        return usage_error("two CSV files would have one name, '" + shown_name(csvs[i]) +
                           "'; give the data files names of their own");
  }
  image_format format = format_for(image);
  if (!renders(format)) return usage_error(shown_name(image) + ": " + no_renderer);

  // Every file is read, and every bad one said, before anything is drawn.
  std::vector<input> inputs(data.size());
  bool all_read = true;
  for (std::size_t i = 0; i < data.size(); ++i) {
    inputs[i].name = data[i];
    inputs[i].shown = data[i] == "-" ? "(standard input)" : shown_name(data[i]);
    all_read = read_input(inputs[i], partial) && all_read;
  }
  if (!all_read) return 1;
  std::vector<named_run> runs;
  std::vector<file_identity> ids;
  for (const input& in : inputs) {
    runs.push_back({&in.table, &in.summary, in.shown});
    ids.push_back(in.id);
  }

  // Refused before anything is written: an output that is a data file.
  if (names_input(image, ids)) {
    refuse_data_file(image, image_advice);
    return 1;
  }
  for (const std::string& c : csvs)
    if (names_input(c, ids)) {
      refuse_data_file(c, csv_advice);
      return 1;
    }

  std::string text = format_summaries(runs);
  svg_picture picture = render_picture(runs, text);
  const std::string& svg = picture.svg;
  std::string rendered, why;
  if (format != image_format::svg &&
      !render_image(svg, format, picture.width, picture.height, rendered, why)) {
    complain(shown_name(image) + ": " + why);
    return 1;
  }
  bool to_stderr = names_standard_output(image);
  if (!write_output(image, format == image_format::svg ? svg : rendered, ids, image_advice))
    return 1;
  std::string report;
  std::string shown_image = image == "-" ? "(salida estándar)" : shown_name(image);
  for (const input& in : inputs) report += in.shown + ": imagen en " + shown_image + "\n";
  for (std::size_t i = 0; i < csvs.size(); ++i) {
    bool comparison = i == inputs.size();
    std::string content = comparison
                              ? format_comparison_csv(runs, decimal_comma)
                              : format_csv(inputs[i].table, inputs[i].summary, decimal_comma);
    if (!write_output(csvs[i], content, ids, csv_advice)) return 1;
    report += (comparison ? std::string("comparación") : inputs[i].shown) + ": tabla en " +
              shown_name(csvs[i]) + "\n";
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
