// Paste Over (the Edit menu's and the waveform's context menu's), Paste Mix and the Insert commands
// with a clipboard of one sample format into a document of another, in both editing modes. The
// channel count is no bar: the clipboard is converted to the document's, keeping its own rate,
// sample type and word length. A clipboard of another rate, sample type or word length is refused
// with the message that says so before anything is written: the document keeps its sound, gains no
// "*" and nothing to undo.
#include <QAction>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "document/ClipboardWave.h"
#include "document/gui/EditDialogs.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "support/SmallDisk.h"
#include "support/SoundServers.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;

struct Format {
  const char* name;
  int channels;
  int rate;
  int bits;
  SampleKind kind;
  int BytesPerFrame() const { return channels * (kind == SampleKind::Float ? 4 : bits / 8); }
};

constexpr Format kMono16{"mono 16-bit", 1, 44100, 16, SampleKind::Int};
constexpr Format kMono16Slow{"mono 16-bit 22050 Hz", 1, 22050, 16, SampleKind::Int};
constexpr Format kStereo16{"stereo 16-bit", 2, 44100, 16, SampleKind::Int};
constexpr Format kMono24{"mono 24-bit", 1, 44100, 24, SampleKind::Int};
constexpr Format kStereo24{"stereo 24-bit", 2, 44100, 24, SampleKind::Int};
constexpr Format kMono32{"mono 32-bit integer", 1, 44100, 32, SampleKind::Int};
constexpr Format kMonoFloat{"mono float", 1, 44100, 32, SampleKind::Float};
constexpr Format kStereoFloat{"stereo float", 2, 44100, 32, SampleKind::Float};

constexpr double kClipSeconds = 0.1, kDocSeconds = 0.5, kPasteAt = 0.1, kSelectionEnd = 0.3;

// The samples of a data chunk as fractions of full scale, interleaved.
std::vector<double> Decode(const std::string& data, const Format& f) {
  std::vector<double> out;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  if (f.kind == SampleKind::Float) {
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
      float v;
      std::memcpy(&v, p + i, 4);
      out.push_back(v);
    }
    return out;
  }
  const int bytes = f.bits / 8;
  for (size_t i = 0; i + bytes <= data.size(); i += bytes) {
    int64_t v = 0;
    for (int b = 0; b < bytes; ++b) v |= static_cast<int64_t>(p[i + b]) << (8 * b);
    if (v & (int64_t{1} << (f.bits - 1))) v -= int64_t{1} << f.bits;
    out.push_back(static_cast<double>(v) / static_cast<double>(int64_t{1} << (f.bits - 1)));
  }
  return out;
}

// Within a 24-bit step: a float that goes through the program's internal scale may lose its last bit.
bool SameSound(const std::vector<double>& a, const std::vector<double>& b, std::string* where) {
  if (a.size() != b.size()) {
    *where = "length " + std::to_string(a.size()) + " for " + std::to_string(b.size());
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > 2.0 / 8388608.0) {
      *where = "sample " + std::to_string(i) + ": " + std::to_string(a[i]) + " for " + std::to_string(b[i]);
      return false;
    }
  return true;
}

class PasteFormatsTest : public AudioAppTest {
 protected:
  CVexorView* View() { return CVexorView::GetActiveWaveView(); }
  CWaveDisp& Pane() { return View()->SourcePane; }
  bool TitleModified() {
    Frame()->UpdateCommandUI();
    return Frame()->ActiveChild()->isWindowModified();
  }
  static WavSpec SpecOf(const Format& f) {
    WavSpec spec;
    spec.channels = f.channels;
    spec.sampleRate = f.rate;
    spec.bitsPerSample = f.bits;
    spec.kind = f.kind;
    return spec;
  }
  // Noise whose two channels are alike, so that a stereo clipboard made mono keeps its values.
  std::string WriteClip(const std::string& name, const Format& f) {
    const WavSpec spec = SpecOf(f);
    std::vector<int32_t> samples;
    uint32_t state = 777;
    for (int frame = 0; frame < static_cast<int>(kClipSeconds * f.rate); ++frame) {
      state = state * 1664525u + 1013904223u;
      const int32_t v = (static_cast<int32_t>(state >> 8) % 8000000) - 4000000;
      for (int c = 0; c < f.channels; ++c) samples.push_back(v);
    }
    WriteWav(m_temp / name, spec, samples);
    return (m_temp / name).string();
  }
  // Silence, so that Paste Mix at its offered levels (the clipboard's and the file's at 0 dB)
  // leaves the clipboard's sound as Paste Over does.
  std::string WriteDocument(const std::string& name, const Format& f) {
    const WavSpec spec = SpecOf(f);
    WriteWav(m_temp / name, spec, std::vector<int32_t>(static_cast<size_t>(kDocSeconds * f.rate) * f.channels, 0));
    return (m_temp / name).string();
  }
  uint32_t Bytes(double seconds, const Format& f) {
    return static_cast<uint32_t>(seconds * f.rate) * static_cast<uint32_t>(f.BytesPerFrame());
  }
  // The sound the active document holds (edited, in FastEdit, by its list of edits), as Select All
  // and Copy give it.
  std::string DocumentData() {
    Trigger(ID_EDIT_SELECTALL);
    Trigger(ID_EDIT_COPY);
    return WavDataChunk(ReadBytes(ClipboardFilePath()));
  }
  void CloseActive() {
    m_boxes.Answer({platform::IDNO});  // a "Save changes?" question: No
    Trigger(ID_FILE_CLOSE);
    m_boxes.Answer({});
  }
  // The command as the user gives it: Paste Over from the Edit menu or the waveform's context menu,
  // Paste Mix with its levels dialog accepted as offered.
  void RunPaste(unsigned command) {
    ModalAnswer mix(ModalAnswer::Of<docgui::CPasteMix>(),
                    [](QWidget* w) { qobject_cast<docgui::CPasteMix*>(w)->SendCommand(platform::IDOK); });
    if (command == ID_EDIT_PASTE2) {
      const PaneRectangle& rect = Pane().PaneRect;
      RightClickMenu(View(), QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2), ID_EDIT_PASTE2);
      Settle();
    } else {
      Trigger(command);
    }
  }
};

TEST_F(PasteFormatsTest, AClipboardOfTheDocumentsSamplesIsPastedInItsChannelsAnyOtherIsRefusedUntouched) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  struct Case {
    Format clip, document;
    bool pasted;
  };
  const Case cases[] = {
      {kMono16, kMono16, true},       {kStereo24, kMono24, true},       {kStereoFloat, kMonoFloat, true},
      {kMono24, kStereo24, true},     {kMonoFloat, kStereoFloat, true}, {kMono16Slow, kMono16, false},  // another rate
      {kMono24, kMono16, false},       // another word length
      {kStereo16, kMono24, false},     // another word length, converted channels
      {kStereoFloat, kMono32, false},  // another sample type of the same word length
  };
  const unsigned commands[] = {ID_EDIT_PASTE, ID_EDIT_PASTE2, ID_EDIT_PASTEMIX};
  const std::string differ = platform::LoadString(IDS_EDIT_FORMATS_DIFFER);
  int index = 0;
  for (int fastEdit : {0, 1}) {
    GetGlobals().SingleFileMode = fastEdit;
    for (const Case& c : cases) {
      for (unsigned command : commands) {
        SCOPED_TRACE(std::string(fastEdit ? "FastEdit " : "Classic Edit ") + resources::CommandMenuText(command) +
                     " of a " + c.clip.name + " clipboard into a " + c.document.name + " document");
        const std::string tag = std::to_string(index++);
        const std::string clipFile = WriteClip("clip" + tag + ".wav", c.clip);
        ASSERT_EQ(m_app->OpenWaveFile(clipFile), 0) << m_boxes.LastText();
        Settle();
        Trigger(ID_EDIT_SELECTALL);
        Trigger(ID_EDIT_COPY);
        const std::vector<double> clip = Decode(WavDataChunk(ReadBytes(clipFile)), c.clip);

        const std::string docFile = WriteDocument("take" + tag + ".wav", c.document);
        const std::string docBytes = ReadBytes(docFile);
        ASSERT_EQ(m_app->OpenWaveFile(docFile), 0) << m_boxes.LastText();
        Settle();
        ASSERT_EQ(Pane().GetLength(), Bytes(kDocSeconds, c.document));
        Pane().SetSelectionStart(Bytes(kPasteAt, c.document));
        Pane().SetSelectionEnd(Bytes(kSelectionEnd, c.document));
        const size_t boxes = m_boxes.Count();
        RunPaste(command);
        const auto shown = m_boxes.Shown();
        const bool modified = TitleModified();
        const bool undoable = UpdatedAction(ID_UNDO_LAST_EDIT)->isEnabled();

        std::vector<double> expected = Decode(WavDataChunk(docBytes), c.document);
        if (c.pasted) {
          EXPECT_EQ(shown.size(), boxes) << "no message: " << m_boxes.LastText();
          // The clipboard's frames from the paste's start on, each in every channel of the document.
          const size_t first = static_cast<size_t>(kPasteAt * c.document.rate) * c.document.channels;
          for (size_t frame = 0; frame * c.clip.channels < clip.size(); ++frame)
            for (int ch = 0; ch < c.document.channels; ++ch)
              expected[first + frame * c.document.channels + ch] = clip[frame * c.clip.channels];
          EXPECT_TRUE(modified);
          EXPECT_TRUE(undoable);
        } else {
          EXPECT_EQ(shown.size(), boxes + 1) << "one message: " << m_boxes.LastText();
          EXPECT_EQ(shown.size() > boxes ? shown.back().text : "", differ);
          EXPECT_TRUE(ReadBytes(docFile) == docBytes) << "the file is left as it was";
          EXPECT_FALSE(modified) << "no \"*\"";
          EXPECT_FALSE(undoable) << "no step to undo";
        }
        std::string where;
        EXPECT_TRUE(SameSound(Decode(DocumentData(), c.document), expected, &where)) << where;
        CloseActive();
        CloseActive();
        Settle();
      }
    }
  }
}

// Classic Edit on a disk that fills up as a paste at the cursor runs the file past its end: the
// paste fails part way, and the user is told why; the sound written before the failure goes back,
// and the document is left as it was, with no "*" and no step to undo.
TEST_F(PasteFormatsTest, AClassicPasteThatFailsPartWayLeavesTheFileAsItWasAndSaysWhy) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  GetGlobals().SingleFileMode = 0;
  const std::filesystem::path folder = m_temp / "small disk";
  std::filesystem::create_directories(folder);
  int index = 0;
  for (unsigned command : {ID_EDIT_PASTE, ID_EDIT_PASTEMIX}) {
    SCOPED_TRACE(resources::CommandMenuText(command));
    const std::string tag = std::to_string(index++);
    ASSERT_EQ(m_app->OpenWaveFile(WriteClip("clip" + tag + ".wav", kMono16)), 0);
    Settle();
    Trigger(ID_EDIT_SELECTALL);
    Trigger(ID_EDIT_COPY);
    const std::string docFile = WriteDocument("small disk/take" + tag + ".wav", kMono16);
    const std::string docBytes = ReadBytes(docFile);
    ASSERT_EQ(m_app->OpenWaveFile(docFile), 0);
    Settle();
    // The whole file selected, as opening leaves it: the paste goes to the cursor, 0.05 s before
    // the end, and runs 0.05 s past it.
    Trigger(ID_EDIT_SELECTALL);
    Pane().SetCursorPos(Bytes(kDocSeconds - kClipSeconds / 2, kMono16));
    const size_t boxes = m_boxes.Count();
    std::set<std::string> failed;
    {
      // Room for the file as it is: it is written over in place, and cannot grow.
      SmallDisk disk(folder, static_cast<int64_t>(docBytes.size()), ENOSPC);
      RunPaste(command);
      failed = disk.Failed();
    }
    ASSERT_EQ(failed.count(docFile), 1u) << "the paste ran into the full disk";
    const auto shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), boxes + 1) << m_boxes.LastText();
    EXPECT_NE(shown.back().text.find(docFile), std::string::npos) << shown.back().text;
    EXPECT_TRUE(shown.back().text.ends_with("No space left on device")) << shown.back().text;
    EXPECT_TRUE(ReadBytes(docFile) == docBytes) << "the file is as it was";
    EXPECT_EQ(Pane().GetLength(), Bytes(kDocSeconds, kMono16));
    EXPECT_FALSE(TitleModified()) << "no \"*\"";
    EXPECT_FALSE(UpdatedAction(ID_UNDO_LAST_EDIT)->isEnabled()) << "no step to undo";
    CloseActive();
    CloseActive();
    Settle();
  }
}

// Paste Insert, Insert at Start and Append to End with a clipboard of another rate, sample type or
// word length: one message, the one that says the formats differ, and the document as it was (the
// file byte for byte, no "*", nothing to undo), in both editing modes. A clipboard of other channels
// only goes in, converted.
TEST_F(PasteFormatsTest, InsertRefusesAClipboardOfOtherSamplesWithOneMessageAndChangesNothing) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  struct Case {
    Format clip, document;
    bool inserted;
  };
  const Case cases[] = {
      {kStereo16, kMono16, true},
      {kMono16Slow, kMono16, false},  // another rate
      {kMono24, kMono16, false},
      {kStereoFloat, kMono32, false},  // another word length, another sample type
  };
  const unsigned commands[] = {ID_EDIT_INSERT, ID_EDIT_PASTE_PASTEATSTART, ID_EDIT_PASTE_PASTEATENDOFFILE};
  const std::string differ = platform::LoadString(IDS_EDIT_FORMATS_DIFFER);
  int index = 0;
  for (int fastEdit : {0, 1}) {
    GetGlobals().SingleFileMode = fastEdit;
    for (const Case& c : cases) {
      for (unsigned command : commands) {
        SCOPED_TRACE(std::string(fastEdit ? "FastEdit " : "Classic Edit ") + resources::CommandMenuText(command) +
                     " of a " + c.clip.name + " clipboard into a " + c.document.name + " document");
        const std::string tag = "i" + std::to_string(index++);
        ASSERT_EQ(m_app->OpenWaveFile(WriteClip("clip" + tag + ".wav", c.clip)), 0) << m_boxes.LastText();
        Settle();
        Trigger(ID_EDIT_SELECTALL);
        Trigger(ID_EDIT_COPY);
        const std::string docFile = WriteDocument("take" + tag + ".wav", c.document);
        const std::string docBytes = ReadBytes(docFile);
        ASSERT_EQ(m_app->OpenWaveFile(docFile), 0) << m_boxes.LastText();
        Settle();
        Pane().SetSelectionStart(Bytes(kPasteAt, c.document));
        Pane().SetSelectionEnd(Bytes(kSelectionEnd, c.document));
        const size_t boxes = m_boxes.Count();
        Trigger(command);
        const auto shown = m_boxes.Shown();
        if (c.inserted) {
          EXPECT_EQ(shown.size(), boxes) << "no message: " << m_boxes.LastText();
          EXPECT_EQ(DocumentData().size(), Bytes(kDocSeconds + kClipSeconds, c.document));
          EXPECT_TRUE(TitleModified());
          EXPECT_TRUE(UpdatedAction(ID_UNDO_LAST_EDIT)->isEnabled());
        } else {
          EXPECT_EQ(shown.size(), boxes + 1) << "one message: " << m_boxes.LastText();
          EXPECT_EQ(shown.size() > boxes ? shown.back().text : "", differ);
          EXPECT_TRUE(ReadBytes(docFile) == docBytes) << "the file is left as it was";
          EXPECT_FALSE(TitleModified()) << "no \"*\"";
          EXPECT_FALSE(UpdatedAction(ID_UNDO_LAST_EDIT)->isEnabled()) << "no step to undo";
          EXPECT_TRUE(DocumentData() == WavDataChunk(docBytes)) << "the sound is as it was";
        }
        CloseActive();
        CloseActive();
        Settle();
      }
    }
  }
}

}  // namespace
