#pragma once
// SIGINT and SIGTERM (Ctrl+C, a service stopped) ask a long-running command
// to end at its next safe point instead of killing it on the spot.
// Ctrl+Break and closing the console do the same on Windows.

// From now on the signals set the flag instead of ending the program.
void CatchStopSignals();
// Whether one of them came.
bool StopRequested();
