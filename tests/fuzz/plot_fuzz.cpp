// libFuzzer target of the plot companion: any bytes as a data file, fed in
// pieces whose sizes come from the input, then summarized and drawn, also
// when the table is cut short (as --partial draws it).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <vector>

#include "analysis.h"
#include "csv.h"
#include "summary.h"
#include "svg.h"
#include "table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the piece size, so that records split anywhere.
  std::size_t piece = 1 + data[0] % 64;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  table_reader r;
  table_error err;
  bool ok = true;
  for (std::size_t i = 0; ok && i < text.size(); i += piece)
    ok = feed_table(r, text.substr(i, piece), err);
  if (ok) ok = finish_table(r, err);
  if (!ok) {
    if (err.line < 1 || err.what.empty()) std::abort();
    return 0;
  }
  // A whole table ends at the grid's last wavelength; one cut short names
  // its last whole row, and its summary and picture say it is incomplete.
  const spectrum_table& t = r.table;
  bool whole = t.end == table_end::whole;
  if (whole != cut_message(t).empty()) std::abort();
  if (whole && (t.rows.empty() || !ends_grid(t.rows.back().lambda))) std::abort();
  if (!whole && t.end_line < 3) std::abort();
  spectrum_summary s = summarize(t);
  std::string summary = format_summary(t, s);
  std::string svg = render_svg(t, s, summary);
  if (whole != (summary.find("\naviso: tabla incompleta") == std::string::npos)) std::abort();
  if (whole != (svg.find(">Tabla incompleta (--partial)<") == std::string::npos)) std::abort();
  // A picture always closes, and never places anything at NaN; so too the
  // picture of this run beside another (the same table, every value
  // halved), on axes that hold both, and their comparison.
  spectrum_table half = t;
  for (table_row& row : half.rows) {
    row.reflected /= 2;
    row.e_fast /= 2;
    row.e_slow /= 2;
  }
  spectrum_summary hs = summarize(half);
  std::vector<named_run> both = {{&t, &s, "a.dat"}, {&half, &hs, "b.dat"}};
  std::string overlay = render_svg(both, format_summaries(both));
  for (const std::string* picture : {&svg, &overlay}) {
    const std::string& p = *picture;
    if (p.size() < 7 || p.compare(p.size() - 7, 7, "</svg>\n") != 0) std::abort();
    if (p.find("=\"nan") != std::string::npos || p.find("=\"-nan") != std::string::npos ||
        p.find("nan,") != std::string::npos || p.find("=\"inf") != std::string::npos)
      std::abort();
  }
  if (format_comparison_csv(both, false).empty()) std::abort();
  return 0;
}
