// The program's one input statement, as the main routine makes it: a
// free-form READ of two double items from unit 5, at line 21.
#pragma once

#include <cstdint>
#include <string>

struct read_outcome {
  double albedo, distance;  // the items, as the statement left them
  int32_t result;           // IOPARM_LIBRETURN_*
  int32_t iostat;           // 0, or the code of the failure
  std::string message;      // the failure's text, without the blanks after it
};

// The items start as albedo and distance. handled: the statement asks for
// IOSTAT and IOMSG, and so keeps its failure instead of ending the process.
// `file` is the source file the report names.
read_outcome read_two_items(double albedo, double distance, bool handled, const char* file);
