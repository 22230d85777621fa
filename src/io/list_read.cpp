// Free-form input of double items: separators, repeat counts, null values,
// the slash, the number scanner and its one conversion.

#include "list_read.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "error.h"
#include "memory.h"
#include "numconv.h"
#include "platform.h"
#include "record.h"

namespace {

constexpr int32_t SCRATCH_SIZE = 300;  // first capacity of the number text
constexpr int32_t MAX_REPEAT = 200000000;

bool is_separator(int c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case ',':
    case '/':
    case ';': return true;
    default: return false;
  }
}

bool is_digit(int c) { return static_cast<unsigned>(c - '0') < 10; }
bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_exponent_letter(int c) {
  int l = c | 0x20;  // ASCII lower case; no other byte maps onto 'e' or 'd'
  return l == 'e' || l == 'd';
}
bool is_letter(int c, char lower) { return (c | 0x20) == lower; }

// The statement's failure with an item number in its message.
[[noreturn]] void item_error(st_parameter_dt* dtp, const char* format) {
  char message[100];
  std::snprintf(message, sizeof message, format, static_cast<int>(dtp->u.item_count));
  generate_error(&dtp->common, LIBERROR_READ_VALUE, message);
}

// --- the character source ---

// The unit has no more input. The first time it reads as a line end; any
// later need for input abandons the item or the statement's end.
[[gnu::noinline]] int end_of_input(st_parameter_dt* dtp) {
  io_unit* u = dtp->u.current_unit;
  if (u->endfile == NO_ENDFILE) {
    u->endfile = AT_ENDFILE;
    return '\n';
  }
  if (!dtp->u.eof_jump) internal_error(&dtp->common, "End of input with no escape armed");
  throw eof_escape{};
}

// The next byte of the unit, when no character is held back. The callers
// that use it directly set at_eol once for the character they stop at.
inline int take_char(st_parameter_dt* dtp) {
  io_unit* u = dtp->u.current_unit;
  int c = fbuf_getc(u->fbuf, u->s);  // -1 also after a failed read
  return c >= 0 ? c : end_of_input(dtp);
}

inline void set_eol(st_parameter_dt* dtp, int c) { dtp->u.at_eol = c == '\n' || c == '\r'; }

// The held-back character, else the next byte.
inline int held_or_take(st_parameter_dt* dtp) {
  int c = static_cast<unsigned char>(dtp->u.last_char);
  if (c == 0) return take_char(dtp);
  dtp->u.last_char = 0;
  return c;
}

inline int next_char(st_parameter_dt* dtp) {
  int c = held_or_take(dtp);
  set_eol(dtp, c);
  return c;
}

// One character is held at most; 0 holds nothing.
inline void unget_char(st_parameter_dt* dtp, int c) { dtp->u.last_char = static_cast<char>(c); }

// Delivers characters while they are blanks and returns the first other one,
// delivered but not pushed back.
inline int skip_blanks(st_parameter_dt* dtp) {
  int c = held_or_take(dtp);
  while (c == ' ' || c == '\t') c = take_char(dtp);  // a blank is no line end
  set_eol(dtp, c);
  return c;
}

int eat_spaces(st_parameter_dt* dtp) {
  int c = skip_blanks(dtp);
  unget_char(dtp, c);
  return c;
}

// eat_spaces, then next_char: the pushed-back character is simply kept
// (unless it was a 0, which cannot be held).
inline int next_after_blanks(st_parameter_dt* dtp) {
  int c = skip_blanks(dtp);
  return c != 0 ? c : next_char(dtp);
}

void eat_line(st_parameter_dt* dtp) {
  int c = held_or_take(dtp);
  while (c != '\n') c = take_char(dtp);
  dtp->u.at_eol = true;
}

void eat_separator(st_parameter_dt* dtp) {
  int c = next_after_blanks(dtp);
  dtp->u.comma_flag = false;
  switch (c) {
    case ',':
    case ';':  // the decimal mark is never a comma, so both separate alike
      dtp->u.comma_flag = true;
      eat_spaces(dtp);
      break;
    case '/': dtp->u.input_complete = true; break;
    case '\r': {
      int n = next_char(dtp);
      // A CR without its LF ends no line: at_eol now describes n.
      if (n != '\n') unget_char(dtp, n);
      break;
    }
    case '\n': break;
    default: unget_char(dtp, c); break;
  }
}

// After a line end: skips blank lines, and takes a comma that opens the next
// line as part of the line end, unless the line end followed a comma.
void finish_separator(st_parameter_dt* dtp) {
  int c = held_or_take(dtp);
  for (;;) {
    // Blanks and line ends in any number: what eat_spaces and a line end
    // after it would skip, round after round, in one pass.
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = take_char(dtp);
    if (c == 0) {  // a 0 cannot be held back: the character after it is examined
      c = take_char(dtp);
      if (c == '\n' || c == '\r') continue;
    }
    set_eol(dtp, c);
    switch (c) {
      case '/': dtp->u.input_complete = true; return;
      case ',':
        if (dtp->u.comma_flag) {
          unget_char(dtp, c);  // it makes a null value
          return;
        }
        c = eat_spaces(dtp);
        if (c == '\n' || c == '\r') {
          dtp->u.last_char = 0;  // taken up again by the next round
          continue;
        }
        return;
      default: unget_char(dtp, c); return;
    }
  }
}

// --- the number text ---

void free_saved(st_parameter_dt* dtp) {
  free_mem(dtp->u.saved_string);
  dtp->u.saved_string = nullptr;
  dtp->u.saved_used = 0;
  dtp->u.saved_length = 0;
}

// Creates the text or doubles its capacity. When it cannot grow, the text is
// released and the statement fails.
[[gnu::noinline]] void grow_saved(st_parameter_dt* dtp) {
  st_parameter_dt_private& p = dtp->u;
  if (p.saved_string == nullptr) {
    p.saved_string = static_cast<char*>(xcalloc(SCRATCH_SIZE, 1));  // ends the process if refused
    p.saved_length = SCRATCH_SIZE;
    p.saved_used = 0;
    return;
  }
  char* grown = nullptr;
  size_t old_length = static_cast<size_t>(p.saved_length);
  if (p.saved_length <= std::numeric_limits<int32_t>::max() / 2) {
    grown = static_cast<char*>(platform()._realloc(p.saved_string, 2 * old_length));
  } else {
    errno = ENOMEM;  // the count of characters would not fit
  }
  if (grown == nullptr) {
    free_saved(dtp);
    generate_error(&dtp->common, LIBERROR_OS, nullptr);
  }
  std::memset(grown + old_length, 0, old_length);
  p.saved_string = grown;
  p.saved_length *= 2;
}

inline void push_char(st_parameter_dt* dtp, int c) {
  st_parameter_dt_private& p = dtp->u;
  if (p.saved_used >= p.saved_length) grow_saved(dtp);
  p.saved_string[p.saved_used++] = static_cast<char>(c);
}

// Appends the digits that come next and returns the first other character,
// delivered as by next_char. Nothing is held back while a value is scanned.
int take_digits(st_parameter_dt* dtp) {
  int c;
  while (is_digit(c = take_char(dtp))) push_char(dtp, c);
  set_eol(dtp, c);
  return c;
}

// --- conversions ---

// Turns the collected digits into repeat_count (length -1 selects it), or
// fails the statement; the text is released either way.
void convert_integer(st_parameter_dt* dtp, int length, int negative) {
  if (length != -1 || negative != 0) internal_error(&dtp->common, "Bad integer conversion");
  const char* format = nullptr;
  int32_t v = 0;
  for (int32_t i = 0; i < dtp->u.saved_used; ++i) {
    int d = dtp->u.saved_string[i] - '0';
    if (v > MAX_REPEAT / 10) {
      format = "Repeat count overflow in item %d of list input";
      break;
    }
    v *= 10;
    if (v > MAX_REPEAT - d) {
      format = "Repeat count overflow in item %d of list input";
      break;
    }
    v += d;
  }
  free_saved(dtp);
  if (format == nullptr && v == 0) format = "Zero repeat count in item %d of list input";
  if (format != nullptr) item_error(dtp, format);
  dtp->u.repeat_count = v;
}

// For a text the conversion found out of range: the power of ten of its
// leading nonzero digit, saturated. Above 0 it overflowed, else it underflowed.
int64_t leading_power(std::string_view text) {
  constexpr int64_t LIMIT = int64_t{1} << 50;
  size_t i = 0;
  int64_t integer_digits = 0, digit_index = 0, first_nonzero = -1;
  bool in_fraction = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      in_fraction = true;
      continue;
    }
    if (!is_digit(c)) break;
    if (!in_fraction) ++integer_digits;
    if (c != '0' && first_nonzero < 0) first_nonzero = digit_index;
    ++digit_index;
  }
  if (first_nonzero < 0) return std::numeric_limits<int64_t>::min();  // a zero
  int64_t exponent = 0;
  if (i < text.size()) {  // "e", a sign, digits
    bool negative = text[i + 1] == '-';
    for (i += 2; i < text.size(); ++i)
      if (exponent < LIMIT) exponent = exponent * 10 + (text[i] - '0');
    if (negative) exponent = -exponent;
  }
  return integer_digits - 1 - first_nonzero + exponent;
}

// The text as the scanner shaped it: an optional sign, then "inf", "nan", or
// mantissa digits and point with an optional "e", sign and digits.
void convert_real(st_parameter_dt* dtp, void* dest, std::string_view text, int kind) {
  if (kind != 8) internal_error(&dtp->common, "Unsupported real kind during read");
  bool negative = false;
  if (!text.empty() && is_sign(text[0])) {
    negative = text[0] == '-';
    text.remove_prefix(1);  // the conversion takes no "+"
  }
  double v;
  if (!text.empty() && text[0] == 'i') {
    v = std::numeric_limits<double>::infinity();
  } else if (!text.empty() && text[0] == 'n') {
    v = std::numeric_limits<double>::quiet_NaN();
  } else {
    numconv::read_result r = numconv::read(text.data(), text.data() + text.size(), v);
    if (!r.ok) {
      v = 0.0;  // no mantissa digit: ".", "-.", ".e+5" read as +0
      negative = false;
    } else if (r.out_of_range) {
      // The value was left alone: infinity or zero, by the magnitude.
      v = leading_power(text) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.end != text.data() + text.size()) {
      internal_error(&dtp->common, "Number text not converted whole");
    }
  }
  if (negative) v = -v;
  std::memcpy(dest, &v, sizeof v);
}

// --- the scanner ---

// Scans one real value into dest. A null value stores nothing.
void read_real(st_parameter_dt* dtp, void* dest, int kind) {
  bool point_seen = false;
  int c = next_char(dtp);

  // lead
  if (is_separator(c)) {
    unget_char(dtp, c);
    eat_separator(dtp);
    return;
  }
  if (is_digit(c)) {
    push_char(dtp, c);
    goto digit_string;
  }
  if (c == '.') {
    push_char(dtp, c);
    point_seen = true;
    goto mantissa;
  }
  if (is_sign(c)) {
    push_char(dtp, c);
    c = next_char(dtp);
    goto after_sign;
  }
  if (is_letter(c, 'i')) goto infinity_word;
  if (is_letter(c, 'n')) goto nan_word;
  goto bad;

digit_string:
  c = take_digits(dtp);
  if (c == '.') {
    push_char(dtp, c);
    point_seen = true;
    goto mantissa;
  }
  if (c == '*') {  // the digits were a repeat count
    convert_integer(dtp, -1, 0);
    c = next_char(dtp);
    if (is_separator(c)) {  // a repeated null value
      unget_char(dtp, c);
      eat_separator(dtp);
      return;
    }
    if (is_sign(c)) {
      push_char(dtp, c);
      c = next_char(dtp);
    } else {
      push_char(dtp, '+');
    }
    goto after_sign;
  }
  if (is_exponent_letter(c)) goto exponent_start;
  if (is_sign(c)) goto exponent_sign;
  if (is_separator(c)) goto finish;
  goto bad;

after_sign:  // c is the character after the sign
  if (is_digit(c)) {
    push_char(dtp, c);
    goto mantissa;
  }
  if (c == '.') {
    push_char(dtp, c);
    point_seen = true;
    goto mantissa;
  }
  if (is_letter(c, 'i')) goto infinity_word;
  if (is_letter(c, 'n')) goto nan_word;
  goto bad;

mantissa:
  c = take_digits(dtp);
  if (c == '.') {
    if (point_seen) goto bad;
    push_char(dtp, c);
    point_seen = true;
    goto mantissa;
  }
  if (is_exponent_letter(c)) goto exponent_start;
  if (is_sign(c)) goto exponent_sign;
  if (is_separator(c)) goto finish;
  goto bad;

exponent_start:
  c = next_char(dtp);
  if (is_sign(c)) goto exponent_sign;
  // "1.5E0" -> "1.5e+0": the sign is always written; c is examined below
  push_char(dtp, 'e');
  push_char(dtp, '+');
  goto exponent_digits;

exponent_sign:  // "1.5+3" -> "1.5e+3"
  push_char(dtp, 'e');
  push_char(dtp, c);
  c = next_char(dtp);

exponent_digits:  // c is the first character after the sign
  if (!is_digit(c)) goto bad;
  push_char(dtp, c);
  c = take_digits(dtp);
  if (is_separator(c)) goto finish;
  goto bad;

infinity_word:
  c = next_char(dtp);
  if (!is_letter(c, 'n')) goto bad;
  c = next_char(dtp);
  if (!is_letter(c, 'f')) goto bad;
  c = next_char(dtp);
  if (is_letter(c, 'i')) {
    for (char l : {'n', 'i', 't', 'y'}) {
      c = next_char(dtp);
      if (!is_letter(c, l)) goto bad;
    }
    c = next_char(dtp);
  }
  if (!is_separator(c)) goto bad;
  for (char l : {'i', 'n', 'f'}) push_char(dtp, l);
  goto finish;

nan_word:
  for (char l : {'a', 'n'}) {
    c = next_char(dtp);
    if (!is_letter(c, l)) goto bad;
  }
  c = next_char(dtp);
  if (!is_separator(c)) goto bad;  // no "nan(...)" form
  for (char l : {'n', 'a', 'n'}) push_char(dtp, l);
  goto finish;

finish:  // c is the separator that ended the value
  unget_char(dtp, c);
  eat_separator(dtp);
  convert_real(dtp, dest,
               std::string_view(dtp->u.saved_string, static_cast<size_t>(dtp->u.saved_used)), kind);
  free_saved(dtp);
  dtp->u.saved_type = BT_REAL;
  return;

bad:
  // The rest of the line goes, up to and including the next line end; when
  // the offending character was a line end itself, that is the next line.
  eat_line(dtp);
  free_saved(dtp);
  item_error(dtp, "Bad real number in item %d of list input");
}

// The item, between the escape's arming and disarming.
void read_item(st_parameter_dt* dtp, void* p, int kind, size_t size) {
  st_parameter_dt_private& s = dtp->u;
  if (s.first_item) {
    s.first_item = false;
    s.input_complete = false;
    s.at_eol = false;
    s.repeat_count = 1;
    int c = eat_spaces(dtp);
    if (is_separator(c)) {  // blanks skipped: a comma, slash, semicolon or line end
      eat_separator(dtp);
      s.repeat_count = 0;
      if (s.comma_flag || !s.at_eol) return;  // a null value (comma, slash, lone CR)
      finish_separator(dtp);
    }
  } else {
    if (s.repeat_count > 0) goto repeat;
    if (s.input_complete) return;
    if (s.at_eol) {
      finish_separator(dtp);
    } else {
      eat_spaces(dtp);
      if (s.at_eol) finish_separator(dtp);  // blanks before the line end
    }
    s.saved_type = BT_NULL;
    s.repeat_count = 1;
  }

  read_real(dtp, p, kind);
  if (s.repeat_count > 0) std::memcpy(s.value, p, size);

repeat:
  if (s.saved_type == BT_REAL && s.repeat_count > 0) std::memcpy(p, s.value, size);
  if (--s.repeat_count <= 0) free_saved(dtp);
}

void list_formatted_read_scalar(st_parameter_dt* dtp, bt type, void* p, int kind, size_t size) {
  if (type != BT_REAL || kind != 8 || size != 8)
    internal_error(&dtp->common, "Unsupported item type in list input");
  bool end_met = false;
  {
    eof_armed armed(dtp);
    try {
      read_item(dtp, p, kind, size);
    } catch (eof_escape&) {
      end_met = true;  // the item is abandoned as it stands
    }
  }
  if (end_met) {
    free_saved(dtp);
    generate_error(&dtp->common, LIBERROR_END, nullptr);
  }
}

}  // namespace

void list_formatted_read(st_parameter_dt* dtp, bt type, void* p, int kind, size_t size,
                         size_t nelems) {
  char* item = static_cast<char*>(p);
  for (size_t i = 0; i < nelems; ++i, item += size) {
    dtp->u.item_count++;
    list_formatted_read_scalar(dtp, type, item, kind, size);
  }
}

void finish_list_read(st_parameter_dt* dtp) {
  free_saved(dtp);  // a pending repeat is dropped
  io_unit* u = dtp->u.current_unit;
  fbuf_flush(u->fbuf, u->s, READING);
  if (dtp->u.at_eol) {  // the last value's line is used up
    dtp->u.at_eol = false;
    return;
  }
  eat_line(dtp);
  // Every item holds its value, but the input ended within this statement.
  if (u->endfile != NO_ENDFILE) hit_eof(dtp);
}
