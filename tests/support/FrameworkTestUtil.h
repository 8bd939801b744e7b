#pragma once
// Shared pieces of the framework tests: a fixture with its own preset root, a filter without
// processing for the preset and flag tests, and a dialog fake that records every report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/SaveParms.h"
#include "filters/framework/VxFilter.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"

namespace vxtest {

class PresetTest : public VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    m_savedRoot = GetGlobals().PresetPath;
    GetGlobals().PresetPath = (m_temp / "Presets").string();
    std::filesystem::create_directories(m_temp / "Presets");
    m_savedPrompt = SetPresetNamePrompt({});
  }
  void TearDown() override {
    SetPresetNamePrompt(m_savedPrompt);
    GetGlobals().PresetPath = m_savedRoot;
    VxTest::TearDown();
  }
  std::filesystem::path Root() const { return m_temp / "Presets"; }
  // The next Preset Name dialog answers OK with `name`.
  void AnswerPresetName(const std::string& name) {
    SetPresetNamePrompt([name](std::string& text) {
      text = name;
      return true;
    });
  }
  void CancelPresetName() {
    SetPresetNamePrompt([](std::string&) { return false; });
  }

 private:
  std::string m_savedRoot;
  PresetNamePrompt m_savedPrompt;
};

// A filter that does nothing but keep its parameters.
class CIdleFilter : public CVxFilter {
 public:
  CIdleFilter() { SetIdentity(13, "Notch", "Notch"); }
  int Start(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Finish(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Process(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  using CVxFilter::m_levelRecord;
  using CVxFilter::PostDisplayMessage;
  using CVxFilter::PostBandLevels;
  using CVxFilter::PostLevels;
};

// A dialog that records what a filter tells it.
class FakeDialog : public CFilterDialogLink {
 public:
  struct Post {
    uint32_t msg;
    platform::LPARAM lParam;
    std::shared_ptr<const platform::MessagePayload> payload = nullptr;
    // The payload when it holds a T.
    template <class T>
    const T* PayloadAs() const {
      auto* owned = dynamic_cast<const platform::OwnedPayload<T>*>(payload.get());
      return owned ? &owned->value : nullptr;
    }
  };
  bool IsWindowAlive() const override { return alive; }
  bool PostMessage(uint32_t msg, platform::WPARAM, platform::LPARAM lParam) override {
    posts.push_back({msg, lParam});
    return alive;
  }
  bool PostMessageWithPayload(uint32_t msg, platform::WPARAM,
                              std::unique_ptr<platform::MessagePayload> payload) override {
    posts.push_back({msg, 0, std::shared_ptr<const platform::MessagePayload>(std::move(payload))});
    return alive;
  }
  void DestroyWindow() override {
    ++destroyed;
    alive = false;
  }
  void SetWindowTitle(std::string_view title) override { this->title = title; }
  void BringToTop() override { ++raised; }
  void SetFilter(CVxFilter* f) override { filter = f; }
  CVxFilter* GetFilter() const override { return filter; }
  void EnableEditControls(bool enable) override { editEnables.push_back(enable); }
  bool IsBypassChecked() const override { return bypass; }

  bool alive = true;
  bool bypass = false;
  int destroyed = 0;
  int raised = 0;
  std::string title;
  CVxFilter* filter = nullptr;
  std::vector<Post> posts;
  std::vector<bool> editEnables;
};

}  // namespace vxtest

namespace vxtest {

// The samples of a PCM WAV file of 16 or 24 bits in the internal scale (empty when unreadable).
inline std::vector<int32_t> ReadWavSamples(const std::filesystem::path& path, int* channels = nullptr) {
  std::string bytes = ReadBytes(path);
  std::vector<int32_t> samples;
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
  };
  int bits = 0;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    std::string id = bytes.substr(pos, 4);
    size_t size = le(pos + 4, 4);
    if (id == "fmt ") {
      if (channels) *channels = static_cast<int>(le(pos + 10, 2));
      bits = static_cast<int>(le(pos + 22, 2));
    } else if (id == "data") {
      size = std::min(size, bytes.size() - pos - 8);
      int b = bits / 8;
      for (size_t i = 0; b > 0 && i + b <= size; i += b) {
        uint32_t v = le(pos + 8 + i, b);
        int32_t s = b == 2 ? static_cast<int16_t>(v) * 256 : static_cast<int32_t>(v << 8) >> 8;
        samples.push_back(s);
      }
      break;
    }
    pos += 8 + size + (size & 1);
  }
  return samples;
}

}  // namespace vxtest
