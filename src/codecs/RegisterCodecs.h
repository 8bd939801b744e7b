#pragma once
// Installs the compressed-format readers and writers (CodecFactory), the conversions to wave
// (Converters) and the encoders of this library (Encoders). Called once at start-up; calling it
// again is harmless.
void RegisterCodecs();
