// Opening the file of an OPEN statement at the level of descriptors.
#pragma once

#include "stream.h"
#include "unit.h"

// Copies name[0, len) without trailing blanks into dest (PATH_MAX_NAME + 1
// bytes), terminated. 1 when the trimmed name is too long (nothing copied).
int unpack_filename(char* dest, const char* name, int len);
// Why open_external gave no stream: the system refused (errno says why), or
// the file is the one standard output writes to, which the unit's records
// and the console's would overwrite in turn.
enum class open_refusal { system, standard_output };

// Opens the file named in the block for the given connection properties and
// waits for its lock, so that one run at a time writes it; null with errno
// set, and *why when given, on a refusal. Fills in an unspecified action.
stream* open_external(st_parameter_open* opp, unit_flags* flags, open_refusal* why = nullptr);
