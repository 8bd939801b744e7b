/*
 * Runs an averaged FFT by lending the dialog a temporary analysis object as its filter.
 */
#include "filters/dialogs/SpectrumCapture.h"

#include <memory>

#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/NoisePrint.h"
#include "platform/Globals.h"
#include "wave/TransportInterface.h"

// Having no transport counts as stopped.
bool SpectrumCaptureAllowed() {
  if (g_Busy) return false;
  const ITransport* transport = TransportInstance();
  return !transport || transport->GetState() == kTransportStopped;
}

bool CaptureSpectrum(CFilterDialog& dialog, int bins, CapturedSpectrum& out) {
  auto analysis = std::make_unique<CAverageFFT>();
  analysis->SetParams(bins, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  CVxFilter* own = dialog.GetFilter();
  // The dialog's filter stays attached to the dialog; only the driver sees the analysis.
  dialog.SetFilter(analysis.get());
  const int ran = RunFilterThroughFrame(kNoisePrintType, &dialog, 0, -1);
  // Put back before the checks below: the analysis is destroyed on either return, and the dialog
  // would be left pointing at a dead object.
  dialog.SetFilter(own);
  if (!ran || !analysis->HasSpectrum()) return false;
  analysis->CopySpectrum(out.left, out.right);
  return true;
}
