#pragma once
// Whether standard error is a terminal: there the upload progress is one bar
// redrawn in place, elsewhere (a log, a pipe) it is plain lines.
bool StandardErrorIsTerminal();
