// libFuzzer target of what a teacher or a student hands the companions as
// text: a catalogue of bodies, a file of runs, a range or list of values.
// The first byte says which; whatever the rest, each is read or refused
// with its reason, and what is read holds what the reading promises.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string err;
  switch (data[0] % 3) {
    case 0: {
      catalogue c;
      catalogue_error e;
      if (!read_catalogue(text, c, e)) {
        if (e.what.empty()) std::abort();
        break;
      }
      for (const body& b : c.bodies) {
        if (b.albedos.empty() || !(b.distance.value > 0)) std::abort();
        for (const sourced_value& a : b.albedos)
          if (!(a.value >= 0 && a.value <= 1) || !c.find_source(a.source)) std::abort();
        // Every name finds its body: its key, and its display name where
        // no ':' in it asks for an albedo.
        if (find_body(c, b.key, nullptr, err) != &b) std::abort();
        if (b.name.find(':') == std::string::npos && find_body(c, b.name, nullptr, err) != &b)
          std::abort();
      }
      break;
    }
    case 1: {
      std::vector<sweep_run> runs;
      if (!parse_run_file(text, runs, err)) {
        if (err.empty()) std::abort();
        break;
      }
      for (const sweep_run& r : runs) {
        if (!check_quantity(quantity::albedo, r.albedo, err)) std::abort();
        if (!check_quantity(quantity::distance, r.distance, err)) std::abort();
      }
      check_runs(runs, err);
      break;
    }
    default: {
      std::vector<std::string> values;
      if (!parse_values(text, values, err)) {
        if (err.empty()) std::abort();
        break;
      }
      if (values.empty() || values.size() > max_runs) std::abort();
      // A range's values rise, each one a number.
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (!check_value(values[i], err)) std::abort();
        if (text.find(':') != std::string_view::npos && i > 0 &&
            !(value_of(values[i]) >= value_of(values[i - 1])))
          std::abort();
      }
    }
  }
  return 0;
}
