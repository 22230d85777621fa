// The main routine: the fixed sequence of statements of one run, on the
// runtime's statement calls alone.
#pragma once

// The dialogue, the temperatures and the data file; ends with the stop
// statement and does not return.
void thermal_spectrum_main();
