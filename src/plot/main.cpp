// quelmarin-plot: the spectrum of a data file of quelmarin as an SVG, PNG or
// PDF image, and a summary of it on standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "analysis.h"
#include "csv.h"
#include "files.h"
#include "paths.h"
#include "render.h"
#include "summary.h"
#include "svg.h"

namespace {

constexpr const char* program = "quelmarin-plot";

const char usage_text[] =
    "Usage: quelmarin-plot [FILE] [-o OUT] [--csv CSV [--decimal-comma]] [--partial]\n"
    "Plot the spectrum in FILE, a data file written by quelmarin (default\n"
    "quelmarin.dat; - reads standard input), as an image, and print a\n"
    "summary of it: the peak of each curve, where the emitted flux overtakes\n"
    "the reflected one, and the emitted flux integrated over the table.\n"
    "\n"
    "  -o OUT, --output=OUT  write the image to OUT (default: beside FILE, named\n"
    "                        after it with .svg for its extension, as venus.dat\n"
    "                        gives venus.svg; quelmarin.svg for standard input):\n"
    "                        PNG for a name ending in .png, PDF for .pdf, else\n"
    "                        SVG; with -o - (or another name of standard output)\n"
    "                        the SVG goes to standard output and the summary to\n"
    "                        standard error\n"
    "  --csv CSV             also write the table to CSV for a spreadsheet: the run's\n"
    "                        albedo, distance and temperatures, then one line per row\n"
    "                        (wavelength in m and in µm, the three fluxes)\n"
    "  --decimal-comma       in the CSV, ';' between fields and a decimal comma, as a\n"
    "                        spreadsheet in a Spanish locale reads numbers\n"
    "  --partial             draw a table cut short (by a run killed mid-table or\n"
    "                        a full disk) rather than refuse it; the summary and\n"
    "                        the picture say it is incomplete\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "Exit status: 0 done; 1 the data file is bad, cut short (without --partial)\n"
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

int run(int argc, char** argv) {
  std::string data, image;
  std::string csv;
  bool have_data = false, have_image = false, options = true, partial = false, have_csv = false,
       decimal_comma = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      std::fputs(usage_text, stdout);
      std::fputs(formats_text(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (options && a == "--partial") {
      partial = true;
    } else if (options && a == "--decimal-comma") {
      decimal_comma = true;
    } else if (options && a == "--csv") {
      if (i + 1 >= argc) return usage_error("option '--csv' needs an argument");
      csv = argv[++i];
      have_csv = true;
    } else if (options && a.starts_with("--csv=")) {
      csv = a.substr(6);
      have_csv = true;
    } else if (options && (a == "-o" || a == "--output")) {
      if (i + 1 >= argc) return usage_error("option '" + std::string(a) + "' needs an argument");
      image = argv[++i];
      have_image = true;
    } else if (options && a.starts_with("--output=")) {
      image = a.substr(9);
      have_image = true;
    } else if (options && a.starts_with("-o")) {
      image = a.substr(2);
      have_image = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option '" + shown_name(std::string(a)) + "'");
    } else if (have_data) {
      return usage_error("more than one data file ('" + shown_name(data) + "', '" +
                         shown_name(std::string(a)) + "')");
    } else {
      data = a;
      have_data = true;
    }
  }
  if (!have_data) data = "quelmarin.dat";
  if (!have_image) image = default_image(data);
  if (data.empty()) return usage_error("the data file name is empty");
  if (image.empty()) return usage_error("the image name is empty");
  if (have_csv && csv.empty()) return usage_error("the CSV name is empty");
  // The summary has standard output; the table needs a file of its own.
  if (have_csv && csv == "-") return usage_error("the CSV goes to a file, not to standard output");
  if (have_csv && csv == image) return usage_error("the CSV and the image have one name");
  image_format format = format_for(image);
  if (!renders(format)) return usage_error(shown_name(image) + ": " + no_renderer);
  std::string shown = data == "-" ? "(standard input)" : shown_name(data);

  spectrum_table t;
  table_error err;
  file_identity id;
  auto waiting = [&] {
    complain(shown + ": a run of quelmarin is writing it; waiting for it to finish");
  };
  if (!read_table_file(data, t, err, id, waiting)) {
    std::string where = err.line > 0 ? shown + ":" + std::to_string(err.line) : shown;
    complain(where + ": " + err.what);
    return 1;
  }
  // A run killed mid-table or stopped by a full disk leaves a table that
  // looks like a spectrum; only --partial draws it, saying so.
  if (t.end != table_end::whole && !partial) {
    complain(shown + ":" + std::to_string(t.end_line) + ": " + cut_message(t));
    return 1;
  }
  spectrum_summary s = summarize(t);
  std::string text = format_summary(t, s);
  std::string svg = render_svg(t, s, text), rendered, why;
  if (format != image_format::svg &&
      !render_image(svg, format, image_width, image_height, rendered, why)) {
    complain(shown_name(image) + ": " + why);
    return 1;
  }
  bool to_stderr = names_standard_output(image);
  if (!write_image(image, format == image_format::svg ? svg : rendered, id, why)) {
    complain((image == "-" ? "(standard output)" : shown_name(image)) + ": " + why);
    return 1;
  }
  std::string report =
      shown + ": imagen en " + (image == "-" ? "(salida estándar)" : shown_name(image)) + "\n";
  if (have_csv) {
    if (!write_image(csv, format_csv(t, s, decimal_comma), id, why)) {
      complain(shown_name(csv) + ": " + why);
      return 1;
    }
    report += shown + ": tabla en " + shown_name(csv) + "\n";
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
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    complain(e.what());
    return 1;
  }
}
