#pragma once
// Installs the compressed-format readers and writers (CodecFactory), the conversions to wave
// (Converters) and the encoders of this library (Encoders), each only where the slot is still empty
// (a maker put there before, by an embedding program or a test, is kept). Calling it again is
// harmless.
void RegisterCodecs();
