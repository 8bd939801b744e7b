#pragma once
// The tool windows that take the active audio file's sample rate (and, for the spectrum analyser,
// its channel count) when another audio view becomes active: the parametric equaliser dialog, the
// spectrum analyser, the VI Zederorad dialog and the spectral filter dialog. Each open window sets
// its slot to itself and clears it when it closes; the main view calls the open ones on
// activation, in this order. Header only, so that windows of any library can take part.
#include <array>
#include <cstddef>

class IActiveViewFollower {
 public:
  virtual ~IActiveViewFollower() = default;
  // Re-reads the active audio view's file.
  virtual void UpdateForActiveView() = 0;
};

enum class FollowerWindow : size_t { Parametric, Spectrum, ViZederorad, SpectralFilter, Count };

inline IActiveViewFollower*& ActiveViewFollower(FollowerWindow which) {
  static std::array<IActiveViewFollower*, static_cast<size_t>(FollowerWindow::Count)> windows{};
  return windows[static_cast<size_t>(which)];
}
