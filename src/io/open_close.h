// The OPEN and CLOSE statements: connecting a unit to a file, and the
// keyword tables of their specifiers.
#pragma once

#include "unit.h"

// Connection properties as OPEN finds them before its specifiers.
unit_flags unspecified_flags();
// Connects the new entry u to the file of the block (or "fort.N" without
// FILE), or fails the statement, u gone.
void new_unit(st_parameter_open* opp, io_unit* u, unit_flags* flags);
