#pragma once
// libsox keeps process-wide state (its FFT cache among it) that sox_init() sets up and that a second
// sox_init() without a sox_quit() in between aborts on: every user of libsox in the program calls
// this one initialiser, never sox_init() itself.

namespace dsp {

// Initialises libsox once per process (quietly), whichever thread and whichever part of the
// program uses it first.
void EnsureSoxInitialised();

}  // namespace dsp
