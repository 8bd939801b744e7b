#pragma once
// Taking a spectrum from the file for the dialogs that work with one (continuous noise, spectral
// filter): the averaged-FFT analysis (type 9) runs through the processing driver in place of the
// dialog's own filter, over the active file or its selection, and writes nothing; its spectra are
// copied out and the dialog's filter is put back whatever the run did.
#include <vector>

class CFilterDialog;

struct CapturedSpectrum {
  std::vector<double> left;   // 2N values (the upper half zero)
  std::vector<double> right;  // the left spectrum again for a mono file
};

// False (nothing captured) when a run is under way or the transport is not stopped.
bool SpectrumCaptureAllowed();
// Runs the analysis with `bins` bins. False when the run failed or gave no spectrum.
bool CaptureSpectrum(CFilterDialog& dialog, int bins, CapturedSpectrum& out);
