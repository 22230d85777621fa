// Reading a data file of quelmarin, record by record.
#include "table.h"

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "labels.h"
#include "numconv.h"
#include "thermal.h"

namespace {

constexpr std::string_view heading_text = temperature_heading;
constexpr std::string_view column_heading_text =
    "lambda en metros, reflejada, emitida rapido, lento";
// The table's rows are four fields of 20 characters.
constexpr std::size_t field_width = 20;
constexpr std::size_t row_width = 4 * field_width;

// CR is no blank here: a record's closing CRs have to go through without_crs first, or they would
// stick to its last field.
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into `s`, as are the pieces from split_blanks and row_fields, so the
// record's bytes must outlive them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Case-insensitive match of a lowercase word.
bool is_word(std::string_view s, std::string_view word) {
  // Equal lengths first: the loop indexes `word` by positions of `s`.
  if (s.size() != word.size()) return false;
  // Setting bit 0x20 turns 'N' (0x4E) into 'n' (0x6E) and leaves 'n' as it is. That is why `word`
  // has to be lowercase letters.
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] | 0x20) != word[i]) return false;
  return true;
}

std::vector<std::string_view> split_blanks(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !is_blank(s[i])) ++i;
    // A run of blanks at the end leaves start at i, and no empty field is added; a blank text
    // gives no fields at all.
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A text as it may be shown in a message: at most `limit` characters,
// anything unprintable as \xNN.
std::string shown(std::string_view s, std::size_t limit = 32) {
  std::string out = "\"";
  std::size_t n = 0;
  for (char c : s) {
    // Counts characters of the input, not of the output: an escaped one takes four places in the
    // message.
    if (++n > limit) {
      out += "...";
      break;
    }
    // Without the cast a byte from 0x80 up could be negative as a char and index `hex` out of its
    // range.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// "found 3 fields", "found 1 field".
std::string found_fields(std::size_t n) {
  return "found " + std::to_string(n) + (n == 1 ? " field" : " fields");
}

// Returns false so that a check can fail and leave its function in one statement.
bool fail_at(table_reader& r, table_error& err, long line, std::string what) {
  r.failed = true;
  err.line = line;
  err.what = std::move(what);
  return false;
}

bool fail(table_reader& r, table_error& err, std::string what) {
  // r.line is the record being read, since feed_table advances it only after the record is
  // accepted.
  return fail_at(r, err, r.line, std::move(what));
}

// An empty line that turns out not to be the file's last is a bad row.
bool fail_at_empty_line(table_reader& r, table_error& err) {
  // Names the empty line itself, not the one after it that proved it misplaced.
  return fail_at(r, err, r.empty_line, "expected 4 numbers, " + found_fields(0));
}

std::string_view without_crs(std::string_view rec) {
  while (!rec.empty() && rec.back() == '\r') rec.remove_suffix(1);
  return rec;
}

bool usable_lambda(double v) { return std::isfinite(v) && v > 0; }

// The fields of a row: four columns of 20 characters when the record is
// that wide (blanks after it aside) and each column holds one value, so
// that adjacent fields of asterisks stay apart; else fields separated by
// blanks.
std::vector<std::string_view> row_fields(std::string_view rec) {
  // With exactly 80 characters the rest is empty, which substr allows. The width matters for
  // asterisks: two full neighbouring fields are 40 in a row, which splitting at blanks would take
  // for one field, finding 3 instead of 4.
  if (rec.size() >= row_width && trim(rec.substr(row_width)).empty()) {
    std::vector<std::string_view> cols;
    for (std::size_t i = 0; i < 4; ++i) {
      std::string_view c = trim(rec.substr(i * field_width, field_width));
      double v;
      // A column with two values has a blank inside, which parse_field refuses. The loop then
      // stops short of four columns and the row is split at blanks instead.
      if (c.empty() || !parse_field(c, v)) break;
      cols.push_back(c);
    }
    if (cols.size() == 4) return cols;
  }
  return split_blanks(rec);
}

// ---- The rows as quelmarin writes them ----------------------------------------
// Four fields of 20 characters, each blanks, a mantissa "0.dddddddddd" and
// an exponent "E-07" (or "+154" past two digits), read in one pass. A
// record of any other shape, and a field this cannot read exactly, go the
// general way, which gives the same values.

// A mantissa of at most 19 digits times a power of ten of at most 22 is one
// correctly rounded operation on two exact doubles (where doubles are
// computed in double precision, not wider).
constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr bool exact_arithmetic = FLT_EVAL_METHOD == 0;

bool is_exact(std::uint64_t m, int e10) {
  return exact_arithmetic && m <= (std::uint64_t{1} << 53) && e10 >= -22 && e10 <= 22;
}

// Ten decimal digits as a number: eight at once where the machine is
// little-endian (the bytes of a word in the order of the text), then two.
bool ten_digits(const char* p, std::uint64_t& m) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // Every byte '0' to '9': its high half 3, and so once 6 is added.
    if ((w & 0xF0F0F0F0F0F0F0F0) != 0x3030303030303030 ||
        ((w + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) != 0x3030303030303030)
      return false;
    w -= 0x3030303030303030;
    w = w * 10 + (w >> 8);  // pairs of digits, in every other byte
    w = (((w & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
         (((w >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
        32;
    unsigned a = static_cast<unsigned char>(p[8]) - unsigned{'0'},
             b = static_cast<unsigned char>(p[9]) - unsigned{'0'};
    if (a > 9 || b > 9) return false;
    m = w * 100 + std::uint64_t{a} * 10 + b;
    return true;
  }
  m = 0;
  for (int i = 0; i < 10; ++i) {
    unsigned d = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    if (d > 9) return false;
    m = m * 10 + d;
  }
  return true;
}

// One field as quelmarin writes it: four blanks (or three and '-'), "0.",
// ten digits, then "E-07" or "+154". False for any other text. A field
// beyond the exact operations is compared first with the column's last
// such field, which the floor repeats for rows on end.
bool quick_field(const char* p, double& v, std::array<char, 20>& recent, double& recent_value) {
  bool negative = p[3] == '-';
  if (p[0] != ' ' || p[1] != ' ' || p[2] != ' ' || (p[3] != ' ' && !negative) || p[4] != '0' ||
      p[5] != '.')
    return false;
  std::uint64_t m;
  if (!ten_digits(p + 6, m)) return false;
  const char* e = p + 16;
  int exponent;
  auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); };
  if (e[0] == 'E' && (e[1] == '+' || e[1] == '-') && digit(e[2]) <= 9 && digit(e[3]) <= 9) {
    exponent = static_cast<int>(digit(e[2]) * 10 + digit(e[3]));
    if (e[1] == '-') exponent = -exponent;
  } else if ((e[0] == '+' || e[0] == '-') && digit(e[1]) <= 9 && digit(e[2]) <= 9 &&
             digit(e[3]) <= 9) {
    exponent = static_cast<int>(digit(e[1]) * 100 + digit(e[2]) * 10 + digit(e[3]));
    if (e[0] == '-') exponent = -exponent;
  } else {
    return false;
  }
  const int e10 = exponent - 10;
  if (m == 0 || is_exact(m, e10)) {
    double x = static_cast<double>(m);
    if (m != 0) x = e10 < 0 ? x / exact_powers[-e10] : x * exact_powers[e10];
    v = negative ? -x : x;
    return true;
  }
  if (std::memcmp(recent.data(), p, field_width) == 0) {
    v = recent_value;
    return true;
  }
  // The conversion reads "-0.1234567890E-45"; "0.4908178846+154" needs its E.
  char text[24];
  const char* first = p + (negative ? 3 : 4);
  std::size_t n = static_cast<std::size_t>(e - first);
  std::memcpy(text, first, n);
  text[n++] = 'E';
  const char* signed_exponent = e + (e[0] == 'E');
  std::size_t exponent_length = static_cast<std::size_t>(p + field_width - signed_exponent);
  std::memcpy(text + n, signed_exponent, exponent_length);
  n += exponent_length;
  numconv::read_result res = numconv::read(text, text + n, v);
  // Beyond a double's range: the infinity or the zero that stands for it.
  if (!res.ok || res.out_of_range) v = std::strtod(std::string(text, n).c_str(), nullptr);
  std::memcpy(recent.data(), p, field_width);
  recent_value = v;
  return true;
}

// A row of quelmarin's own shape, every field read; false sends it the
// general way.
bool quick_row(table_reader& r, std::string_view rec, double v[4]) {
  if (rec.size() != row_width) return false;
  for (std::size_t k = 0; k < 4; ++k)
    if (!quick_field(rec.data() + k * field_width, v[k], r.recent_text[k], r.recent_value[k]))
      return false;
  return true;
}

bool take_row(table_reader& r, std::string_view rec, table_error& err) {
  double v[4];
  if (!quick_row(r, rec, v)) {
    std::vector<std::string_view> f = row_fields(rec);
    if (f.size() != 4) return fail(r, err, "expected 4 numbers, " + found_fields(f.size()));
    for (std::size_t i = 0; i < 4; ++i) {
      bool stars = false;
      if (!parse_field(f[i], v[i], &stars))
        return fail(r, err, "field " + std::to_string(i + 1) + " is not a number: " + shown(f[i]));
      if (stars) ++r.table.asterisk_fields[i];
    }
  }
  if (usable_lambda(v[0])) {
    if (r.last_lambda > 0 && !(v[0] > r.last_lambda))
      return fail(r, err,
                  "wavelengths must increase: " + number_text(v[0], 6) + " after " +
                      number_text(r.last_lambda, 6));
    r.last_lambda = v[0];
  }
  r.table.rows.push_back({v[0], v[1], v[2], v[3]});
  return true;
}

// Does a record left without its line end read as the grid's last row,
// after the rows before it?
bool reads_as_grid_end(const table_reader& r, std::string_view rec) {
  // The pending text has not been through take_record, so a CR left from a cut CR LF is still on
  // it.
  std::vector<std::string_view> f = row_fields(without_crs(rec));
  if (f.size() != 4) return false;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i)
    if (!parse_field(f[i], v[i])) return false;
  // Both tests are needed: if the row at 100 m has already been read, a tail that says 100 again
  // is not the grid's end but a stray row. NaN fails ends_grid.
  return ends_grid(v[0]) && !(r.last_lambda >= v[0]);
}

bool take_record(table_reader& r, std::string_view rec, table_error& err) {
  // CR LF ends a record, and so does LF alone; a CR doubled by a second
  // conversion is no content either.
  rec = without_crs(rec);
  switch (r.stage) {
    case table_stage::heading:
      // A Windows editor may save the file with UTF-8's byte-order mark.
      if (r.line == 1 && rec.starts_with("\xEF\xBB\xBF")) rec.remove_prefix(3);
      if (trim(rec) != heading_text)
        return fail(r, err,
                    "expected the heading \"" + std::string(heading_text) + "\", found " +
                        shown(trim(rec), 60));
      r.stage = table_stage::temperatures;
      return true;
    case table_stage::temperatures: {
      if (trim(rec) == column_heading_text)
        return fail(r, err, "no temperature record: found the column heading");
      std::vector<std::string_view> f = split_blanks(rec);
      if (f.size() != 2)
        return fail(r, err, "expected the two temperatures, " + found_fields(f.size()));
      double t[2];
      for (int i = 0; i < 2; ++i)
        if (!parse_field(f[i], t[i]))
          return fail(r, err,
                      "temperature " + std::to_string(i + 1) + " is not a number: " + shown(f[i]));
      r.table.t_fast = t[0];
      r.table.t_slow = t[1];
      r.stage = table_stage::column_heading;
      return true;
    }
    case table_stage::column_heading:
      if (trim(rec) != column_heading_text)
        return fail(r, err,
                    "expected the column heading \"" + std::string(column_heading_text) +
                        "\", found " + shown(trim(rec), 60));
      r.stage = table_stage::rows;
      r.table.rows.reserve(row_count);
      return true;
    case table_stage::rows:
      // An editor may leave one empty line after the last row.
      if (r.empty_line != 0) return fail_at_empty_line(r, err);
      if (rec.empty()) {
        r.empty_line = r.line;
        return true;
      }
      return take_row(r, rec, err);
  }
  return false;
}

std::string last_whole_row(const spectrum_table& t) {
  if (t.rows.empty()) return "no row is whole";
  return "the last whole row is row " + std::to_string(t.rows.size()) + ", at " +
         number_text(t.rows.back().lambda, 10) + " m";
}

}  // namespace

bool parse_field(std::string_view text, double& value, bool* asterisks) {
  std::string_view s = trim(text);
  // Must come before the asterisk test: an empty text has no character other than '*' either and
  // would pass for a field of asterisks.
  if (s.empty()) return false;
  if (s.find_first_not_of('*') == std::string_view::npos) {
    value = std::numeric_limits<double>::quiet_NaN();
    if (asterisks) *asterisks = true;
    return true;
  }
  bool negative = s.front() == '-';
  std::string_view body = s;
  // The sign is taken off so that the words and the digits are matched without it. A minus is put
  // back into `normal`, a plus is dropped.
  if (s.front() == '+' || s.front() == '-') body.remove_prefix(1);
  if (is_word(body, "inf") || is_word(body, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return true;
  }
  if (is_word(body, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }

  // Mantissa, then an exponent; rebuilt as "mantissa e exponent" for one
  // correctly rounded conversion.
  std::string normal;
  if (negative) normal += '-';
  std::size_t i = 0, digits = 0;
  bool point = false;
  for (; i < body.size(); ++i) {
    char c = body[i];
    if (is_digit(c)) {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    normal += c;
  }
  // Refuses a lone sign or point and an exponent without a mantissa; ".5" and "5." have a digit
  // and pass.
  if (digits == 0) return false;
  if (i < body.size()) {
    // A letter is skipped and a bare sign left for the copy below, so "1.5D-3" becomes "1.5e-3"
    // and "0.4908178846+154" becomes "0.4908178846e+154".
    char c = body[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd')
      ++i;
    else if (c != '+' && c != '-')
      return false;
    normal += 'e';
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) normal += body[i++];
    std::size_t start = i;
    while (i < body.size() && is_digit(body[i])) normal += body[i++];
    // An exponent needs at least one digit and nothing after it: "1E" and "1E+5x" are both
    // refused.
    if (i == start || i != body.size()) return false;
  }
  const char* first = normal.data();
  const char* last = first + normal.size();
  numconv::read_result res = numconv::read(first, last, value);
  if (res.ok && res.out_of_range) {
    // Beyond the range of a double: the C conversion gives the infinity or
    // the zero that stands for it.
    value = std::strtod(normal.c_str(), nullptr);
  } else if (!res.ok || res.end != last) {
    return false;
  }
  return true;
}

bool feed_table(table_reader& r, std::string_view bytes, table_error& err) {
  // `err` is left alone, so the caller keeps the first error.
  if (r.failed) return false;
  while (!bytes.empty()) {
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    std::size_t take =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
    // Checked before anything is appended, which holds `pending` to max_record_length even when
    // the file has no LF at all.
    if (r.pending.size() + take > max_record_length) {
      bool cr = r.pending.find('\r') != std::string::npos ||
                bytes.substr(0, take).find('\r') != std::string_view::npos;
      return fail(r, err,
                  "record longer than " + std::to_string(max_record_length) + " characters" +
                      (cr ? " (are the records ended by CR alone?)" : ""));
    }
    if (!nl) {
      r.pending.append(bytes);
      return true;
    }
    bool ok;
    // A record that lies whole in this piece is read in place; only one split between pieces is
    // gathered in `pending`.
    if (r.pending.empty()) {
      ok = take_record(r, bytes.substr(0, take), err);
    } else {
      r.pending.append(bytes.substr(0, take));
      ok = take_record(r, r.pending, err);
      // Cleared only now, because take_record works on a view of it.
      r.pending.clear();
    }
    // Leaves before the line count moves on, so r.line still names the bad record.
    if (!ok) return false;
    ++r.line;
    bytes.remove_prefix(take + 1);
  }
  return true;
}

double grid_last_lambda() {
  // 1e-8 m times ten to the tenth: the grid's 1000 steps of a hundredth of a decade.
  static const double last = lambda_unit * std::pow(10.0, row_count * log_step);
  return last;
}

bool ends_grid(double lambda) {
  // At 100 m the tolerance is 1e-7 m: 99.99999995 ends the grid, 99.999999 does not. NaN and the
  // infinities compare false.
  return std::fabs(lambda - grid_last_lambda()) <= 1e-9 * grid_last_lambda();
}

std::string cut_message(const spectrum_table& t) {
  // The unfinished row is not in `rows`, so its number is one past the count.
  std::string next = std::to_string(t.rows.size() + 1);
  switch (t.end) {
    case table_end::whole: break;
    case table_end::inside_row:
      return "the file ends inside row " + next + ": " + last_whole_row(t) +
             "; --partial draws the rows before it";
    case table_end::no_line_end:
      return "row " + next + ", at " + number_text(grid_last_lambda(), 6) +
             " m, has no line end: " + last_whole_row(t) + "; --partial draws the rows before it";
    case table_end::short_of_grid:
      if (t.rows.empty()) return "the table has no rows; --partial draws it anyway";
      return "the table stops at row " + std::to_string(t.rows.size()) + ", at " +
             number_text(t.rows.back().lambda, 10) + " m, not at the grid's last wavelength, " +
             number_text(grid_last_lambda(), 6) + " m; --partial draws it anyway";
  }
  return {};
}

bool finish_table(table_reader& r, table_error& err) {
  if (r.failed) return false;
  if (r.stage == table_stage::rows) {
    spectrum_table& t = r.table;
    // A last line of CRs alone is an empty line cut before its LF.
    bool cut = !without_crs(r.pending).empty();
    // Tests `pending` itself, not `cut`: even CRs alone after the empty line are a second line,
    // and the first is then not the last.
    if (!r.pending.empty() && r.empty_line != 0) return fail_at_empty_line(r, err);
    if (cut) {
      // Either way the row stays out of `rows`: without its line end nothing tells whether its
      // last number is complete.
      t.end = reads_as_grid_end(r, r.pending) ? table_end::no_line_end : table_end::inside_row;
      t.end_line = r.line;
    } else if (t.rows.empty() || !ends_grid(t.rows.back().lambda)) {
      t.end = table_end::short_of_grid;
      t.end_line = (r.empty_line != 0 ? r.empty_line : r.line) - 1;
    }
    return true;
  }
  if (!r.pending.empty())
    return fail(
        r, err,
        std::string("the file ends inside this record (no line end") +
            (r.pending.find('\r') != std::string::npos ? "; are the records ended by CR alone?)"
                                                       : ")"));
  // Nothing is pending here, so the stage names the record that never came.
  switch (r.stage) {
    case table_stage::heading:
      return fail(r, err, "empty file: expected the heading \"" + std::string(heading_text) + "\"");
    case table_stage::temperatures:
      return fail(r, err, "no temperature record: the file ends after the heading");
    case table_stage::column_heading:
      return fail(r, err, "no column heading: the file ends after the temperatures");
    case table_stage::rows: break;
  }
  return true;
}
