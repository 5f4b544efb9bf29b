#pragma once

// The way out of a run whose search sessions have just been destroyed (which
// aborts their fetches): waits for their worker threads, then returns
// exitCode. Never hangs: a worker stuck past a deadline is left behind and
// the process ends at once, with a word on standard error.
int LeaveWhenSearchesEnd(int exitCode);
