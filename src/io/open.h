// Opening the file of an OPEN statement at the level of descriptors.
#pragma once

#include "stream.h"

struct st_parameter_open;
struct unit_flags;

// Longest file name tried, after trailing blanks are dropped.
inline constexpr int PATH_MAX_NAME = 258;
int fstrlen(const char* s, int len);
// Copies name[0, len) without trailing blanks into dest (PATH_MAX_NAME + 1
// bytes), terminated. 1 when the trimmed name is too long (nothing copied).
int unpack_filename(char* dest, const char* name, int len);
// Opens the file named in the block for the given connection properties;
// null with errno set when the system refuses. Fills in an unspecified action.
stream* open_external(st_parameter_open* opp, unit_flags* flags);
