// The conversions by the C++ library, for a build whose library has them.
#include "numconv.h"

#include <charconv>
#include <system_error>

namespace NUMCONV_NAMESPACE {

namespace {

std::chars_format library_format(format f) {
  switch (f) {
    case format::scientific: return std::chars_format::scientific;
    case format::fixed: return std::chars_format::fixed;
    // Falls to the return below, so every path yields a format.
    case format::general: break;
  }
  return std::chars_format::general;
}

}  // namespace

char* write(char* first, char* last, double v, format f, int precision) {
  auto r = std::to_chars(first, last, v, library_format(f), precision);
  // On failure the buffer's contents are unspecified, so only a non-null result marks usable text.
  return r.ec == std::errc() ? r.ptr : nullptr;
}

char* write_shortest(char* first, char* last, double v) {
  // Omitting the precision selects the shortest form: 0.1 gives 1e-01, not 1.00e-01.
  auto r = std::to_chars(first, last, v, std::chars_format::scientific);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

read_result read(const char* first, const char* last, double& v) {
  auto r = std::from_chars(first, last, v);
  if (r.ec == std::errc::invalid_argument) return {first, false, false};
  // For 1e999 both flags are true and v is unchanged, so ok alone doesn't prove v was set.
  return {r.ptr, true, r.ec == std::errc::result_out_of_range};
}

}  // namespace NUMCONV_NAMESPACE
