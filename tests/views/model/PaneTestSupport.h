#pragma once
// A wave pane bound to a recording fake view, over small WAV files made in the test.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "views/model/WaveDisp.h"
#include "wave/WaveBuffer.h"

namespace panetest {

// A view whose form has the source pane's controls at fixed places, counting what the pane asks.
class FakeView : public IPaneHost {
 public:
  FakeView() {
    rects[kSourceFrameId] = {10, 30, 810, 330};
    rects[kSourceScrollId] = {10, 330, 810, 346};
    rects[kSourceOffsetId] = {810, 30, 830, 330};
    rects[kSourceGainId] = {830, 30, 850, 330};
    rects[kSourceLabelId] = {700, 14, 810, 30};
  }
  PaneRectangle GetControlRect(int id) override { return rects[id]; }
  void InvalidatePane(const PaneRectangle&, const PaneRectangle&, bool now) override {
    ++(now ? repaints : invalidations);
  }
  void UpdateSelectionTimes() override { ++selectionUpdates; }
  void UpdateCursorTime() override { ++cursorTimeUpdates; }
  std::map<int, PaneRectangle> rects;
  int invalidations = 0, repaints = 0, selectionUpdates = 0, cursorTimeUpdates = 0;
};

class PaneTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    vxtest::VxTest::SetUp();
    m_saved = GetGlobals();
    GetGlobals().DontUsePeakFile = 0;
    GetGlobals().DispLimit = 3000000;
    GetGlobals().SpectroDecimation = 0;
    GetGlobals().SpectroFDef = 1;
    pane.Init(&view, kSourceFrameId, kSourceScrollId, kSourceOffsetId, kSourceGainId, kSourceLabelId);
    pane.SetPaneRect(10, 30, 810, 330);
  }
  void TearDown() override {
    pane.DetachWave();
    GetGlobals() = m_saved;
    vxtest::VxTest::TearDown();
  }

  std::string MakeWav(const std::string& name, const std::vector<int32_t>& samples, int channels, int bits = 16,
                      int rate = 44100, const std::string& bext = {}) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.bitsPerSample = bits;
    spec.sampleRate = rate;
    spec.bext = bext;
    const std::string path = (m_temp / name).string();
    vxtest::WriteWav(path, spec, samples);
    return path;
  }
  // A buffer as the document holds it: opened once to learn the file, then closed.
  std::unique_ptr<CWaveBuffer> OpenBuffer(const std::string& path) {
    auto buffer = std::make_unique<CWaveBuffer>(4096, 4096);
    EXPECT_EQ(buffer->Open(path, true), 0) << path;
    buffer->Close();
    return buffer;
  }
  CWaveBuffer* Attach(const std::string& path) {
    m_buffers.push_back(OpenBuffer(path));
    pane.AttachWave(m_buffers.back().get(), 1);
    return m_buffers.back().get();
  }

  FakeView view;
  CWaveDisp pane;
  std::vector<std::unique_ptr<CWaveBuffer>> m_buffers;

 private:
  CVxGlobals m_saved;
};

// A ramp of distinct values so that every sample can be told from its neighbours.
inline std::vector<int32_t> Ramp(int frames, int channels, int32_t step = 997) {
  std::vector<int32_t> v(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<int32_t>((static_cast<int64_t>(i) * step) % 16000000 - 8000000);
  return v;
}

}  // namespace panetest
