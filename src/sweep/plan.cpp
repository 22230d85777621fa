// The runs of a sweep, read and checked before anything runs.
#include "plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Carriage return counts as a blank, so a line ended by CR LF loses its CR when trimmed. The
// newline is left out because parse_run_file has already split on it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Decimals of a step's text: those after its point, less its exponent.
int decimals_of(std::string_view step) {
  // "2.5e-3" has one decimal in its mantissa and exponent -3, so 1 + 3 = 4 decimals, enough for
  // 0.0025. "1e2" comes to -2, which the clamp below raises to 0. Without an exponent, e is npos
  // and substr takes the whole text.
  std::size_t e = step.find_first_of("eE");
  std::string_view mantissa = step.substr(0, e);
  std::size_t point = mantissa.find('.');
  int d = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  if (e != std::string_view::npos) {
    int exponent = 0;
    std::string_view ex = step.substr(e + 1);
    // from_chars takes a minus sign but no plus, so the plus goes first.
    if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
    std::from_chars(ex.data(), ex.data() + ex.size(), exponent);
    d -= exponent;
  }
  // The upper bound also keeps fixed() inside its buffer: the largest double has 309 digits before
  // the point, and a sign, a point and 17 decimals still fit in 400.
  return std::clamp(d, 0, 17);
}

std::string fixed(double v, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  // A small negative value can round to zero: -0.04 at one decimal prints as "-0.0" and leaves
  // here as "0.0".
  if (s.find_first_not_of("-0.") == std::string::npos && s.front() == '-') s.erase(0, 1);  // -0.0
  return s;
}

}  // namespace

// The text must have passed check_value: the result of from_chars is not looked at, and text it
// cannot read gives 0.
double value_of(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

bool check_value(std::string_view text, std::string& err) {
  std::string_view t = text;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // Digits, a point and an exponent alone: no "inf", "nan" or hexadecimal.
  bool digits = std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  bool plain = t.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // The whole text must be consumed: "1.5.2" parses as 1.5 and stops at the second point, so the
  // end pointer gives it away.
  if (t.empty() || !digits || !plain || r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    err = "'" + std::string(text) + "' is not a number";
    return false;
  }
  if (!std::isfinite(v)) {
    err = "'" + std::string(text) + "' is too large";
    return false;
  }
  return true;
}

bool parse_pair(std::string_view text, sweep_run& run, std::string& err) {
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    err = "'" + std::string(text) + "' is not a pair ALBEDO,DISTANCE" +
          (comma == std::string_view::npos
               ? std::string()
               : std::string(" (one comma between them; the decimal mark is a point)"));
    return false;
  }
  // The fields are filled before they are checked, so after a failure the run holds the refused
  // texts. Its name is never touched.
  run.albedo = std::string(text.substr(0, comma));
  run.distance = std::string(text.substr(comma + 1));
  std::string why;
  if (!check_value(run.albedo, why) || !check_value(run.distance, why)) {
    err = "pair '" + std::string(text) + "': " + why;
    return false;
  }
  return true;
}

bool parse_values(std::string_view text, std::vector<std::string>& values, std::string& err) {
  values.clear();
  std::string why;
  if (text.find(':') == std::string_view::npos) {
    // An empty text or a trailing comma yields an empty item, which check_value refuses. Items
    // accepted before a bad one stay in values.
    for (std::size_t start = 0;;) {
      std::size_t comma = text.find(',', start);
      std::string_view v =
          text.substr(start, comma == std::string_view::npos ? comma : comma - start);
      if (!check_value(v, why)) {
        err = "'" + std::string(text) + "': " + why;
        return false;
      }
      values.emplace_back(v);
      if (comma == std::string_view::npos) return true;
      start = comma + 1;
    }
  }
  std::string_view parts[3];
  std::size_t n = 0, start = 0;
  // n ends as the number of colons, up to 3: one colon breaks out at 1, two at 2, and a third lets
  // the loop run out at 3. Only 2 means three parts.
  for (; n < 3; ++n) {
    std::size_t colon = text.find(':', start);
    parts[n] = text.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (n != 2) {
    err = "'" + std::string(text) + "' is not a range START:STOP:STEP";
    return false;
  }
  for (std::string_view p : parts)
    if (!check_value(p, why)) {
      err = "range '" + std::string(text) + "': " + why;
      return false;
    }
  double first = value_of(parts[0]), stop = value_of(parts[1]), step = value_of(parts[2]);
  if (!(step > 0)) {
    err = "range '" + std::string(text) + "': the step must be above 0";
    return false;
  }
  // The half step matches the rounding of the count below: 1.2:1:0.5 passes, since 1.2 is not
  // above 1.25, and gives the single value 1.2.
  if (first > stop + step / 2) {
    err = "range '" + std::string(text) + "': the start is past the stop";
    return false;
  }
  // Adding 0.5 before the floor absorbs binary rounding: for 0.1:0.3:0.1 the quotient falls just
  // under 2, and a bare floor would lose 0.3. It also lets the last value pass the stop by up to
  // half a step: 0:1:0.35 ends at 1.05.
  double count = std::floor((stop - first) / step + 0.5) + 1;
  // Tested while still a double, because converting an infinite or huge count to an integer is
  // undefined. The negated form would refuse a NaN too.
  if (!(count <= static_cast<double>(max_runs))) {
    err = "range '" + std::string(text) + "' has more than " + std::to_string(max_runs) + " values";
    return false;
  }
  int decimals = decimals_of(parts[2]);
  // Each value is computed from its index, so rounding errors do not pile up as they would in a
  // running sum. 0.1 + 2 * 0.1 is slightly above 0.3 and is written "0.3".
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
    values.push_back(fixed(first + static_cast<double>(i) * step, decimals));
  return true;
}

bool parse_run_file(std::string_view content, std::vector<sweep_run>& runs, std::string& err) {
  std::size_t line_no = 0;
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    std::string_view line =
        content.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? content.size() : end + 1;
    ++line_no;
    // The comment is cut before trimming, so blanks ahead of '#' go too and a line holding only a
    // comment becomes empty. A name therefore cannot contain '#'.
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    for (std::size_t p = 0; p < line.size();) {
      while (p < line.size() && is_blank(line[p])) ++p;
      std::size_t q = p;
      while (q < line.size() && !is_blank(line[q])) ++q;
      if (q > p) fields.push_back(line.substr(p, q - p));
      p = q;
    }
    std::string why;
    sweep_run run;
    if (fields.size() < 2 || fields.size() > 3) {
      why = "expected ALBEDO DISTANCE [NAME], found " + std::to_string(fields.size()) + " fields";
      if (fields.size() == 1 && fields[0].find(',') != std::string_view::npos)
        why += " (blanks between the values; the decimal mark is a point)";
    } else {
      run.albedo = std::string(fields[0]);
      run.distance = std::string(fields[1]);
      if (fields.size() == 3) run.name = std::string(fields[2]);
      if (check_value(run.albedo, why) && check_value(run.distance, why) &&
          (run.name.empty() || check_name(run.name, why)))
        why.clear();
    }
    // An empty why is the verdict: the checks write to it only when they fail, and the first
    // failure stops the rest.
    if (!why.empty()) {
      err = "line " + std::to_string(line_no) + ": " + why;
      return false;
    }
    // Runs are appended without clearing the vector, so earlier entries count towards the limit,
    // and a later bad line leaves those already read in place.
    runs.push_back(std::move(run));
    if (runs.size() > max_runs) {
      err = "more than " + std::to_string(max_runs) + " runs";
      return false;
    }
  }
  return true;
}

// Built from the texts, not their values: 0.3 and 0.30 give different folders.
std::string default_name(const sweep_run& run) { return "a" + run.albedo + "_d" + run.distance; }

bool check_name(std::string_view name, std::string& err) {
  std::string shown = "name '" + std::string(name) + "'";
  if (name.empty()) {
    err = "a name is empty";
    return false;
  }
  if (name.find_first_of("/\\") != std::string_view::npos) {
    err = shown + " holds a path separator";
    return false;
  }
  // Two dots are refused anywhere, so "a..b" fails as well as "..".
  if (name.find("..") != std::string_view::npos || name == ".") {
    err = shown + " holds '..' or is '.'";
    return false;
  }
  // The cast matters where char is signed: bytes of a UTF-8 letter would be negative, hence below
  // 0x20, and accented names would be refused.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f ||
        std::string_view(":*?\"<>|").find(c) != std::string_view::npos) {
      err = shown + " holds a character a folder name cannot hold";
      return false;
    }
  // back() needs a non-empty name, which the first test ensures.
  if (name.back() == '.' || name.back() == ' ') {
    err = shown + " ends in a dot or a blank, which a folder name cannot on Windows";
    return false;
  }
  for (std::string_view own : {"runs.csv", "runs.md", "sweep.svg", ".quelmarin-sweep"})
    if (name == own) {
      err = shown + " is one of the sweep's own files";
      return false;
    }
  return true;
}
