// The runtime's start-up and exit: init, cleanup, the recorded command line
// and the stop statement, all declared in runtime.h, the program's header.
#pragma once

#include "runtime.h"
