// The console window of a run that was double-clicked: held open at exit.
#pragma once

// At process exit, on a console window opened for this run alone: one line
// saying so, then wait for Enter, so that the window does not close over the
// temperatures or the report. Anywhere else it does nothing. Once a run,
// whichever exit path comes first.
void hold_own_console();
// A new run (start-up): the hold may come again.
void rearm_console_hold();
