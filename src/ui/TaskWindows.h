#pragma once
// What the Tasks Pane's links and the restoration wizard ask of tool windows that other subsystems
// build: a window that holds chain presets (the Multi-Filter) selects one by name, and the
// spectrum analyser starts one of its two analyses. A window implements the interface beside its
// QWidget base; the frame finds it with dynamic_cast on the open window of its key.
#include <string>

namespace ui {

class IChainPresetWindow {
 public:
  virtual ~IChainPresetWindow() = default;
  // Selects the chain preset of that name (nothing changes when there is none); 1 when selected.
  virtual int SelectPresetByName(const std::string& name) = 0;
};

class ISpectrumTaskWindow {
 public:
  virtual ~ISpectrumTaskWindow() = default;
  // The octave-band analyser.
  virtual void StartOctaveAnalyzer() = 0;
  // Band mode and dual display off, the standard FFT defaults, and the analyser in that mode.
  virtual void StartStandardFft() = 0;
};

}  // namespace ui
