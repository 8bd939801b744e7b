/*
 * Readies a wave buffer as an empty, silent link between two stages.
 */
#include "filters/framework/StageLink.h"

#include <algorithm>

bool PrepareStageLink(CWaveBuffer& link, const WAVEFORMATEX& format, int history, int lookAhead) {
  link.SetFormat(format);
  if (!link.SetPreroll(history) || !link.m_pDataStart) return false;
  link.m_nLookAhead = lookAhead;
  link.m_nOpenMode = WAVEBUF_READ;
  link.m_bClipping = false;
  link.m_bGrowable = true;
  std::fill(link.m_pAreaBase, link.m_pAreaEnd, 0);
  // Equal pointers mean no samples wait; the zeroed area before them serves as history.
  link.m_pReadPtr = link.m_pEndPtr = link.m_pDataStart;
  return true;
}
