// The format of a format-directed statement, parsed into a tree of edit
// descriptors and cached per unit; format_walk.h hands the descriptors out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime.h"

enum format_token : int32_t {
  FMT_NONE = 0,
  FMT_UNKNOWN,
  FMT_LPAREN,
  FMT_RPAREN,
  FMT_COMMA,
  FMT_PERIOD,
  FMT_POSINT,
  FMT_ZERO,
  FMT_SIGNED_INT,
  FMT_COLON,
  FMT_SLASH,
  FMT_DOLLAR,
  FMT_STRING,
  FMT_P,
  FMT_X,
  FMT_T,
  FMT_TL,
  FMT_TR,
  FMT_S,
  FMT_SS,
  FMT_SP,
  FMT_BN,
  FMT_BZ,
  FMT_I,
  FMT_B,
  FMT_O,
  FMT_Z,
  FMT_F,
  FMT_E,
  FMT_EN,
  FMT_ES,
  FMT_D,
  FMT_G,
  FMT_L,
  FMT_A,
  FMT_H,
  FMT_END,
};

// One edit descriptor, or a group.
struct fnode {
  format_token format;
  int32_t repeat;
  fnode* next;
  const char* source;  // where in the format text the node began
  union {
    struct {
      int32_t w, d, e;  // e: -1 when not given
    } real;
    fnode* child;  // first node of a group's list
  } u;
  int32_t count;   // walk: repetitions handed out
  fnode* current;  // walk: child being walked
  // How the field engine writes the descriptor's fields, settled once per
  // format (plan_field, write_float.h): the way (0 the general one) and, for
  // a plain E field, the blanks before its sign.
  struct {
    uint8_t kind;
    int8_t blanks;
  } plan;
};

// Nodes come in blocks, so a format costs one allocation per 64 nodes.
inline constexpr int FNODE_BLOCK = 64;

struct fnode_array {
  fnode_array* next;
  fnode array[FNODE_BLOCK];
};

// A parsed format: the parser's state, the walk's state and the nodes.
struct format_data {
  const char* format_string;  // parse cursor
  int32_t format_string_len;  // characters left after the cursor
  const char* string;         // start of the last character constant lexed
  const char* error;          // first parse error, or null
  char error_element;         // last character read, upper-cased
  char previous_element;      // error_element before that read, for a give-back
  format_token saved_token;   // pushed back by the parser, or FMT_NONE
  int32_t value;              // value of the last integer token
  bool reversion_ok;          // a data descriptor has been handed out
  bool flat;                  // a list of data descriptors only, without groups
  bool planned;               // its descriptors' fields are planned
  uint8_t way;                // a flat format's: the way all its fields are written, or 0
  size_t record_width;        // a flat format's: the characters of one record of its fields
  // A flat format's item handlers, chosen once with its plan (format_walk.h).
  transfer_handler transfer;
  void (*transfer_real)(st_parameter_dt*, const void* value, int32_t kind);
  const fnode* saved_format;  // pushed back by the walk
  fnode* avail;               // next free node
  fnode_array* last;          // newest block
  const char* text;           // the parsed text (the cache's own copy)
  int32_t text_len;
  fnode_array array;  // first block; its first node is the root group
};

inline fnode* root_of(format_data* fmt) { return &fmt->array.array[0]; }

// A unit's parsed formats, by their text: a slot for each value of the
// text's hash, and the entry of the unit's last format, compared first.
struct format_hash_entry {
  char* key;
  int32_t key_len;
  format_data* hashed_fmt;
};
inline constexpr int FORMAT_HASH_SIZE = 16;
struct format_cache {
  format_hash_entry table[FORMAT_HASH_SIZE];
  format_hash_entry* last;  // or null
};

// Formats are short: eight characters at a time beats a call of memcmp,
// the last eight overlapping the ones before. For 8 characters or more.
[[gnu::always_inline]] inline bool same_long_text(const char* a, const char* b, int32_t len) {
  auto word = [](const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  for (int32_t i = 0; i + 8 < len; i += 8)
    if (word(a + i) != word(b + i)) return false;
  return word(a + len - 8) == word(b + len - 8);
}

void parse_format_slow(st_parameter_dt* dtp, format_cache* cache, int32_t len);
// Parses the statement's format into dtp->u.fmt through the cache, or
// reports the format error. A statement in a loop meets its own format
// again: the entry it used last is compared first, and a flat format found
// there needs nothing more, as its walk is the statement's own.
inline void parse_format(st_parameter_dt* dtp, format_cache* cache) {
  const int32_t len = dtp->format_len < 0 ? 0 : dtp->format_len;
  const format_hash_entry* e = cache->last;
  if (e != nullptr && e->key_len == len && len >= 8 && same_long_text(e->key, dtp->format, len) &&
      e->hashed_fmt->flat) [[likely]] {
    dtp->u.fmt = e->hashed_fmt;
    return;
  }
  parse_format_slow(dtp, cache, len);
}
// Releases the parsed formats of the cache.
void free_format_cache(format_cache* cache);

// The lexer, for tests.
format_token format_lex(format_data* fmt);

// Reports LIBERROR_FORMAT with the message, the format text and a caret under
// the node's position (the parse cursor's when f is null).
[[noreturn]] void format_error(st_parameter_dt* dtp, const fnode* f, const char* message);
