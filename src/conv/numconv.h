// The two conversions of doubles the programs make: a double to its decimal
// digits, and decimal text to a double. One implementation per build:
// numconv_library.cpp over the C++ library's std::to_chars and
// std::from_chars, or numconv_exact.cpp, which generates the digits from
// the double's exact value and reads through the C library's correctly
// rounded strtod, for a C++ library without the floating-point overloads
// (the WebAssembly build's). Both give the same bytes.
#pragma once

#ifndef NUMCONV_NAMESPACE
#define NUMCONV_NAMESPACE numconv
#endif

namespace NUMCONV_NAMESPACE {

enum class format { scientific, fixed, general };

// v written into [first, last) as std::to_chars(first, last, v, f,
// precision) writes it: "1.500e+00", "0.001", "1e-07", "inf", "-nan".
// Returns the end of the text, or nullptr when it does not fit.
char* write(char* first, char* last, double v, format f, int precision);

// v in scientific notation in the fewest digits that read back as v, as
// std::to_chars(first, last, v, std::chars_format::scientific) writes it.
char* write_shortest(char* first, char* last, double v);

// Text to a double as std::from_chars(first, last, v) reads it (general
// format: an optional '-', digits with an optional point and exponent, or
// inf, infinity, nan), correctly rounded. `end` is where the number ends;
// a value beyond a double's range leaves v alone and sets out_of_range.
struct read_result {
  const char* end;
  bool ok;            // a number was read (also when out of range)
  bool out_of_range;  // and v was left alone
};
read_result read(const char* first, const char* last, double& v);

}  // namespace NUMCONV_NAMESPACE
