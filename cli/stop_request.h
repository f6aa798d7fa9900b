#pragma once
// SIGINT and SIGTERM (Ctrl+C, a service stopped) ask a long-running command
// to end at its next safe point instead of killing it on the spot.
// Ctrl+Break and closing the console do the same on Windows.

// From now on the first of the signals sets the flag instead of ending the
// program; a second one ends it on the spot, for a wait that looks for no flag.
void CatchStopSignals();
// Whether one of them came.
bool StopRequested();
