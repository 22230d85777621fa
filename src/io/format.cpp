// The format text of a format-directed statement: lexing and parsing it into
// a tree of descriptors, the per-unit cache of parsed formats, and the
// format error report.

#include "format.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#include "error.h"
#include "memory.h"
#include "runtime_options.h"

namespace {

// Its %c takes the offending character; it carries its own line feed.
constexpr const char unexpected_element[] = "Unexpected element '%c' in format\n";
constexpr const char unexpected_end[] = "Unexpected end of format string";
constexpr const char nonneg_required[] = "Nonnegative width required in format";

constexpr int END_OF_TEXT = -1;

// The next character, upper-cased; blanks and tabs are skipped unless a
// character constant is being read.
int next_char(format_data* fmt, bool literal) {
  int c;
  do {
    if (fmt->format_string_len <= 0) return END_OF_TEXT;
    fmt->format_string_len--;
    c = static_cast<unsigned char>(*fmt->format_string++);
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    fmt->previous_element = fmt->error_element;
    fmt->error_element = static_cast<char>(c);
  } while (!literal && (c == ' ' || c == '\t'));
  return c;
}

// Gives back the character just read (the end of the text is never read, so
// it is never given back). The report of an unexpected element then names
// the token's own character, the one the caret stands under.
void unget_char(format_data* fmt, int c) {
  if (c == END_OF_TEXT) return;
  fmt->format_string--;
  fmt->format_string_len++;
  fmt->error_element = fmt->previous_element;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Reads the rest of an integer whose first digit is c. Values beyond the
// 32-bit range saturate: no such count or width can be honoured anyway.
int32_t read_number(format_data* fmt, int c) {
  int64_t v = c - '0';
  for (;;) {
    c = next_char(fmt, false);
    if (!is_digit(c)) break;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) v = INT32_MAX;
  }
  unget_char(fmt, c);
  return static_cast<int32_t>(v);
}

// A two-letter descriptor when the next character is one of the seconds.
format_token pick_second(format_data* fmt, format_token single, char a, format_token ta, char b,
                         format_token tb) {
  int c = next_char(fmt, false);
  if (c == a) return ta;
  if (c == b) return tb;
  unget_char(fmt, c);
  return single;
}

}  // namespace

format_token format_lex(format_data* fmt) {
  if (fmt->saved_token != FMT_NONE) {
    format_token t = fmt->saved_token;
    fmt->saved_token = FMT_NONE;
    return t;
  }
  int c = next_char(fmt, false);
  switch (c) {
    case END_OF_TEXT: return FMT_END;
    case '(': return FMT_LPAREN;
    case ')': return FMT_RPAREN;
    case ',': return FMT_COMMA;
    case '.': return FMT_PERIOD;
    case ':': return FMT_COLON;
    case '/': return FMT_SLASH;
    case '$': return FMT_DOLLAR;
    case '\'':
    case '"':
      // Character constants are not part of the descriptors carried out
      // here; the token stops at its opening delimiter.
      fmt->string = fmt->format_string;
      return FMT_STRING;
    case '+':
    case '-': {
      int d = next_char(fmt, false);
      if (!is_digit(d)) {
        unget_char(fmt, d);
        return FMT_UNKNOWN;
      }
      int32_t v = read_number(fmt, d);
      fmt->value = c == '-' ? -v : v;
      return FMT_SIGNED_INT;
    }
    case 'P': return FMT_P;
    case 'X': return FMT_X;
    case 'I': return FMT_I;
    case 'O': return FMT_O;
    case 'Z': return FMT_Z;
    case 'F': return FMT_F;
    case 'D': return FMT_D;
    case 'G': return FMT_G;
    case 'L': return FMT_L;
    case 'A': return FMT_A;
    case 'H': return FMT_H;
    case 'T': return pick_second(fmt, FMT_T, 'L', FMT_TL, 'R', FMT_TR);
    case 'S': return pick_second(fmt, FMT_S, 'S', FMT_SS, 'P', FMT_SP);
    case 'B': return pick_second(fmt, FMT_B, 'N', FMT_BN, 'Z', FMT_BZ);
    case 'E': return pick_second(fmt, FMT_E, 'N', FMT_EN, 'S', FMT_ES);
    default:
      if (is_digit(c)) {
        fmt->value = read_number(fmt, c);
        return fmt->value == 0 ? FMT_ZERO : FMT_POSINT;
      }
      return FMT_UNKNOWN;
  }
}

namespace {

fnode* get_fnode(format_data* fmt, fnode** head, fnode** tail, format_token t) {
  if (fmt->avail == fmt->last->array + FNODE_BLOCK) {
    auto* block = static_cast<fnode_array*>(xcalloc(1, sizeof(fnode_array)));
    fmt->last->next = block;
    fmt->last = block;
    fmt->avail = block->array;
  }
  fnode* f = fmt->avail++;
  *f = fnode{};
  if (*head == nullptr)
    *head = f;
  else
    (*tail)->next = f;
  *tail = f;
  f->format = t;
  f->repeat = -1;
  f->source = fmt->format_string;
  return f;
}

// The rest of an E descriptor after its letter.
void parse_e(format_data* fmt, fnode* f) {
  format_token t = format_lex(fmt);
  if (t != FMT_POSINT && t != FMT_ZERO) {
    fmt->error = nonneg_required;
    return;
  }
  f->u.real.w = fmt->value;
  f->u.real.e = -1;
  t = format_lex(fmt);
  if (t != FMT_PERIOD) {
    if (compile_options.warn_std != 0) {
      fmt->error = "Period required in format";
      return;
    }
    // Without the standard's demands the digits may be left out; the field
    // engine reports the missing precision when the descriptor is used.
    fmt->saved_token = t;
    f->u.real.d = 0;
    return;
  }
  t = format_lex(fmt);
  if (t != FMT_ZERO && t != FMT_POSINT) {
    fmt->error = nonneg_required;
    return;
  }
  f->u.real.d = fmt->value;
  t = format_lex(fmt);
  if (t != FMT_E) {
    fmt->saved_token = t;
    return;
  }
  if (format_lex(fmt) != FMT_POSINT) {
    fmt->error = "Positive exponent width required in format";
    return;
  }
  f->u.real.e = fmt->value;
}

fnode* parse_format_list(st_parameter_dt* dtp) {
  format_data* fmt = dtp->u.fmt;
  fnode* head = nullptr;
  fnode* tail = nullptr;
  format_token t = format_lex(fmt);
  for (;;) {
    // At the start of an item, t its first token.
    int32_t repeat = 1;
    if (t == FMT_POSINT) {
      repeat = fmt->value;
      t = format_lex(fmt);
      if (t != FMT_LPAREN && t != FMT_E) {
        fmt->error = t == FMT_END ? unexpected_end : unexpected_element;
        return head;
      }
    }
    switch (t) {
      case FMT_LPAREN: {
        fnode* g = get_fnode(fmt, &head, &tail, FMT_LPAREN);
        g->repeat = repeat;
        g->u.child = parse_format_list(dtp);
        if (fmt->error != nullptr) return head;
        break;
      }
      case FMT_E: {
        fnode* f = get_fnode(fmt, &head, &tail, FMT_E);
        f->repeat = repeat;
        parse_e(fmt, f);
        if (fmt->error != nullptr) return head;
        break;
      }
      case FMT_RPAREN: return head;
      case FMT_END: fmt->error = unexpected_end; return head;
      case FMT_ZERO:
        // Only a scale factor may start with 0; scale factors are not
        // among the descriptors carried out here.
        t = format_lex(fmt);
        fmt->error = t == FMT_P ? unexpected_element : "Expected P edit descriptor in format";
        return head;
      default: fmt->error = unexpected_element; return head;
    }

    // After an item; a missing comma is accepted.
    t = format_lex(fmt);
    switch (t) {
      case FMT_COMMA: t = format_lex(fmt); break;
      case FMT_RPAREN: return head;
      case FMT_END: fmt->error = unexpected_end; return head;
      default: break;
    }
  }
}

// Clears the walk state of a node and, for a group, of everything below it.
void reset_node(fnode* f) {
  f->count = 0;
  f->current = nullptr;
  if (f->format == FMT_LPAREN)
    for (fnode* c = f->u.child; c != nullptr; c = c->next) reset_node(c);
}

// The cache slot of the statement's format text: the exclusive-or of all
// its characters, eight at a time, folded to its low 4 bits.
uint32_t format_hash(const st_parameter_dt* dtp) {
  uint64_t h = 0;
  int32_t i = 0;
  for (; i + 8 <= dtp->format_len; i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, dtp->format + i, 8);
    h ^= chunk;
  }
  for (; i < dtp->format_len; i++) h ^= static_cast<unsigned char>(dtp->format[i]);
  h ^= h >> 32;
  h ^= h >> 16;
  h ^= h >> 8;
  return static_cast<uint32_t>(h) & (FORMAT_HASH_SIZE - 1);
}

void free_format_data(format_data* fmt) {
  if (fmt == nullptr) return;
  fnode_array* b = fmt->array.next;
  while (b != nullptr) {
    fnode_array* next = b->next;
    free_mem(b);
    b = next;
  }
  free_mem(fmt);
}

void free_entry(format_hash_entry* e) {
  free_format_data(e->hashed_fmt);
  free_mem(e->key);
  *e = format_hash_entry{};
}

// Builds the text of a format error: the message line, at most 80 characters
// of the format around the position, and the caret under the last character
// read there.
void format_report(const st_parameter_dt* dtp, const fnode* f, const char* message, char* out,
                   size_t size) {
  const format_data* fmt = dtp->u.fmt;
  // The message line ends in a line feed of its own; the unexpected-element
  // message already carries one, so its report has an empty line after it.
  char element[sizeof unexpected_element];
  if (message == unexpected_element) {
    std::snprintf(element, sizeof element, unexpected_element, fmt->error_element);
    message = element;
  }
  int n = std::snprintf(out, size, "%s\n", message);
  size_t len = n < 0 ? 0 : static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;

  int32_t j = static_cast<int32_t>((f != nullptr ? f->source : fmt->format_string) - fmt->text);
  int32_t o = j > 60 ? j - 40 : 0;
  int32_t width = fmt->text_len - o;
  if (width > 80) width = 80;
  if (width < 0) width = 0;
  auto put = [&](char c) {
    if (len + 1 < size) out[len++] = c;
  };
  for (int32_t i = 0; i < width; i++) put(fmt->text[o + i]);
  put('\n');
  for (int32_t i = 0; i < j - o - 1; i++) put(' ');
  put('^');
  out[len] = '\0';
}

// Message line, at most 80 characters of text, a line feed, at most 59 blanks
// and the caret.
constexpr size_t REPORT_SIZE = 512;

}  // namespace

void format_error(st_parameter_dt* dtp, const fnode* f, const char* message) {
  char report[REPORT_SIZE];
  format_report(dtp, f, message, report, sizeof report);
  generate_error(&dtp->common, LIBERROR_FORMAT, report);
}

namespace {

// A list of data descriptors with no group in it: each item takes the next
// descriptor of the list, so the walk needs no tree.
bool is_flat(const fnode* root) {
  if (root->u.child == nullptr) return false;
  for (const fnode* f = root->u.child; f != nullptr; f = f->next)
    if (f->format != FMT_E) return false;
  return true;
}

bool same_text(const char* a, const char* b, int32_t len) {
  if (len < 8) return len == 0 || std::memcmp(a, b, static_cast<size_t>(len)) == 0;
  return same_long_text(a, b, len);
}

bool holds(const format_hash_entry* e, const char* text, int32_t len) {
  return e != nullptr && e->key != nullptr && e->key_len == len && same_text(e->key, text, len);
}

// Parses a format the unit's cache does not hold into the entry, or reports
// the format error.
void parse_new_format(st_parameter_dt* dtp, format_hash_entry* entry, int32_t len) {
  // Parse the cache's own copy, so the nodes' positions outlive the
  // statement's text.
  char* key = static_cast<char*>(get_mem(static_cast<size_t>(len)));
  if (len > 0) std::memcpy(key, dtp->format, static_cast<size_t>(len));
  auto* fmt = static_cast<format_data*>(xcalloc(1, sizeof(format_data)));
  fmt->format_string = key;
  fmt->format_string_len = len;
  fmt->text = key;
  fmt->text_len = len;
  fmt->saved_token = FMT_NONE;
  fmt->last = &fmt->array;
  fmt->avail = fmt->array.array;
  dtp->u.fmt = fmt;

  if (format_lex(fmt) != FMT_LPAREN) {
    fmt->error = "Missing initial left parenthesis in format";
  } else {
    fnode* head = nullptr;
    fnode* tail = nullptr;
    fnode* root = get_fnode(fmt, &head, &tail, FMT_LPAREN);
    root->repeat = 1;
    root->u.child = parse_format_list(dtp);
  }

  if (fmt->error != nullptr) {
    // A format that does not parse is never kept: release it before the
    // report, which may end the process.
    char report[REPORT_SIZE];
    format_report(dtp, nullptr, fmt->error, report, sizeof report);
    free_format_data(fmt);
    free_mem(key);
    dtp->u.fmt = nullptr;
    generate_error(&dtp->common, LIBERROR_FORMAT, report);
  }

  fmt->flat = is_flat(root_of(fmt));
  if (entry->key != nullptr) free_entry(entry);
  entry->key = key;
  entry->key_len = len;
  entry->hashed_fmt = fmt;
}

// The same text again: its walk starts afresh, exactly as after a new parse.
inline void use_cached(st_parameter_dt* dtp, format_data* fmt) {
  fmt->reversion_ok = false;
  fmt->saved_token = FMT_NONE;
  fmt->saved_format = nullptr;
  if (!fmt->flat) reset_node(root_of(fmt));  // the flat walk keeps its state in the statement
  dtp->u.fmt = fmt;
}

// The text's own slot of the cache: its format, or a new parse there.
[[gnu::noinline]] void look_up_format(st_parameter_dt* dtp, format_cache* cache, int32_t len) {
  format_hash_entry* entry = &cache->table[format_hash(dtp)];
  cache->last = entry;
  if (holds(entry, dtp->format, len)) return use_cached(dtp, entry->hashed_fmt);
  parse_new_format(dtp, entry, len);
}

}  // namespace

void parse_format_slow(st_parameter_dt* dtp, format_cache* cache, int32_t len) {
  assert(dtp->format != nullptr || dtp->format_len <= 0);
  // The entry used last is compared first; the text is hashed only when that
  // one differs.
  format_hash_entry* entry = cache->last;
  if (!holds(entry, dtp->format, len)) [[unlikely]]
    return look_up_format(dtp, cache, len);
  use_cached(dtp, entry->hashed_fmt);
}

void free_format_cache(format_cache* cache) {
  for (format_hash_entry& e : cache->table) free_entry(&e);
  cache->last = nullptr;
}
