#pragma once
// The in-memory buffer that joins two stages of a composite filter: the reading stage's history
// and look-ahead, read mode, growable (a chain link feeding the composite may hold more than the
// link's block), no clipping (values beyond 24 bits pass between the stages) and silence as the
// history of a new run.
#include "wave/WaveBuffer.h"

// False when the link's area could not be allocated.
bool PrepareStageLink(CWaveBuffer& link, const WAVEFORMATEX& format, int history, int lookAhead);

// After a stage has read a block: an in-memory buffer moves the block's end into its history and
// empties; a file source's block loop keeps its own history, so it is left alone.
inline void KeepStageHistory(CWaveBuffer* buffer) {
  if (buffer && !buffer->GetFileIO()) buffer->ResetKeepHistory();
}
