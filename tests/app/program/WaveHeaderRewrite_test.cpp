// File Properties > Wave Header Details > Write Wave Header on the file an open document shows: the
// file keeps its data bytes under a new format, and the document then shows, plays and saves the
// file as its new header reads; it keeps no sound the file no longer holds behind a title without
// "*". A FastEdit document with queued edits keeps them on the old reading, and its "*" says that
// Save would write other than the file holds.
#include <QComboBox>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "document/VexorDoc.h"
#include "resources/ResourceIds.h"
#include "views/VexorView.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveIO.h"
#include "wave/gui/FileInfoDialog.h"
#include "wave/gui/WaveHeaderDialog.h"

namespace {

using namespace vxtest;

constexpr int kRate = 22050, kNewRate = 44100;
constexpr unsigned kHeaderDetails = 3781, kRateBox = 1283, kChannelsBox = 1281, kBitsBox = 1047, kWriteHeader = 1065;

class WaveHeaderRewriteTest : public AudioAppTest {
 public:
  CWaveDisp& Pane() { return CVexorView::GetActiveWaveView()->SourcePane; }
  bool TitleStar() {
    Frame()->UpdateCommandUI();
    return Frame()->ActiveChild()->isWindowModified();
  }
  // File Properties, Wave Header Details, the sample rate, channels and bit depth typed, Write Wave
  // Header and Yes to its question; then both windows closed.
  void WriteIntoHeader(int rate, int channels, int bits) {
    ModalAnswer editor(ModalAnswer::Of<wavegui::CWaveHdrEdit>(), [this, rate, channels, bits](QWidget* w) {
      auto* dialog = qobject_cast<wavegui::CWaveHdrEdit*>(w);
      dialog->GetDlgItemAs<QComboBox>(kRateBox)->setEditText(QString::number(rate));
      dialog->GetDlgItemAs<QComboBox>(kChannelsBox)->setEditText(QString::number(channels));
      dialog->GetDlgItemAs<QComboBox>(kBitsBox)->setEditText(QString::number(bits));
      m_boxes.Answer({platform::IDYES});
      dialog->SendCommand(kWriteHeader);
      dialog->SendCommand(platform::IDCANCEL);
    });
    ModalAnswer info(ModalAnswer::Of<wavegui::CFileInfo>(), [](QWidget* w) {
      auto* dialog = qobject_cast<wavegui::CFileInfo*>(w);
      dialog->SendCommand(kHeaderDetails);
      dialog->SendCommand(platform::IDCANCEL);
    });
    Trigger(ID_VIEW_FILEINFO);
    ASSERT_TRUE(info.Answered());
    ASSERT_TRUE(editor.Answered());
  }
};

TEST_F(WaveHeaderRewriteTest, TheDocumentShowsTheFileAsItsRewrittenHeaderReads) {
  struct Case {
    const char* name;
    bool fastEdit;
    bool cutFirst;  // a Cut queued before the header is written
    int rate, channels, bits;  // the new header (the take is mono 16-bit at kRate)
  };
  // A new word length or channel count reads the same bytes as other samples (2 s of mono 16-bit
  // hold whole frames of each layout here).
  const std::vector<Case> cases = {
      {"Classic Edit", false, false, kNewRate, 1, 16},
      {"Classic Edit, stereo 32-bit", false, false, kRate, 2, 32},
      {"FastEdit", true, false, kNewRate, 1, 16},
      {"FastEdit, 24-bit", true, false, kRate, 1, 24},
      {"FastEdit with a Cut queued", true, true, kNewRate, 1, 16},
  };
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetGlobals().SingleFileMode = c.fastEdit ? 1 : 0;
    const std::string path = NoiseTake(m_temp / ("take" + std::to_string(index) + ".wav"), 2.0, kRate,
                                       static_cast<uint32_t>(99 + index));
    ++index;
    ASSERT_EQ(m_app->OpenWaveFile(path), 0);
    Settle();
    ASSERT_EQ(Doc().m_bFastEdit, c.fastEdit);
    const uint32_t fileBytes = Pane().Length;
    uint32_t cutBytes = 0;
    if (c.cutFirst) {
      // Half a second to one second (mono 16-bit).
      const uint32_t from = kRate, to = 2 * kRate;
      Pane().SetSelectionStart(from);
      Pane().SetSelectionEnd(to);
      cutBytes = to - from;
      Trigger(ID_EDIT_CUT);
      ASSERT_TRUE(TitleStar());
    }

    WriteIntoHeader(c.rate, c.channels, c.bits);
    if (HasFatalFailure()) return;

    int rate = 0, channels = 0, bits = 0;
    ASSERT_EQ(CWaveIO::GetFileInfo(path, nullptr, &channels, &rate, &bits, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(std::vector<int>({rate, channels, bits}), std::vector<int>({c.rate, c.channels, c.bits}))
        << "the header was written";
    WAVEFORMATEX format{};
    Doc().m_SourceWave.GetFormat(&format);
    const std::vector<int> shown =
        c.cutFirst ? std::vector<int>({kRate, 1, 16}) : std::vector<int>({c.rate, c.channels, c.bits});
    EXPECT_EQ(std::vector<int>({static_cast<int>(format.nSamplesPerSec), format.nChannels, format.wBitsPerSample}),
              shown)
        << "the document reads the new header, unless edits wait";
    EXPECT_EQ(Pane().SampleRate, shown[0]);
    EXPECT_EQ(Pane().Length, fileBytes - cutBytes) << "every byte (and a queued Cut) stays";
    EXPECT_EQ(TitleStar(), c.cutFirst) << "the window holds what the file holds unless an edit waits";

    if (TitleStar()) m_boxes.Answer({platform::IDNO});
    Trigger(ID_FILE_CLOSE);
    Settle();
  }
}

}  // namespace
