#include "filters/dialogs/DialogAudioFormat.h"

#include "filters/framework/DriverHosts.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr DialogAudioFormat kFallback{44100, 2};

bool Usable(const CWaveBuffer* wave) { return wave && wave->GetSampleRate() > 0 && wave->GetChannels() > 0; }
}  // namespace

DialogAudioFormat FilterDialogAudioFormat(bool fromRecordBuffer) {
  if (IDriverView* view = DriverShell().GetActiveWaveView()) {
    if (IDriverDocument* document = view->GetDocument(); document && Usable(document->GetSourceWave())) {
      const CWaveBuffer* wave = document->GetSourceWave();
      return {wave->GetSampleRate(), wave->GetChannels()};
    }
  }
  if (ITransport* transport = TransportInstance()) {
    const CWaveBuffer* wave = fromRecordBuffer ? transport->GetRecordBuffer() : transport->GetPlayBuffer();
    if (Usable(wave)) return {wave->GetSampleRate(), wave->GetChannels()};
  }
  return kFallback;
}
