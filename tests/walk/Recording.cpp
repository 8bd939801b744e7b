// Check 7 of the walk, its recording half: File > Record File..., Rec (at once or some turns of the
// event loop after the dialog opened), a second of sound, Stop. While the step runs a counting
// signal plays into the walk's null sink, whose monitor is the default input: each recorded frame
// names the frame the sink played, so the file's start tells how much sound before it was missed.
// A take with VOX on keeps only what the level gate lets through: it is made, but not judged.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <fstream>

#include "Checks.h"
#include "Walk.h"
#include "app/MainFrame.h"
#include "devices/SoundIO.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordMeters.h"
#include "resources/ResourceIds.h"
#include "support/PulseTestStreams.h"
#include "support/SoundServers.h"

namespace walk {
namespace fs = std::filesystem;

namespace {

using vxtest::CountingPlayer;
using vxtest::CountOf;

constexpr int64_t kRate = CountingPlayer::kRate;
// Sound a recording may miss at its start (and take from before the press), in frames.
constexpr int64_t kMissingLimitFrames = kRate * 50 / 1000;
// How much the step records before it presses Stop: the first half second is judged.
constexpr uint32_t kRecordedBytes = kRate * 4;
constexpr size_t kJudgedFrames = kRate / 2;
// Frames that count on by one: the signal, not other sound that happens to be loud.
constexpr size_t kRunFrames = 16;
// Longest the step waits for a recording that was started to deliver its second.
constexpr int64_t kRecordWaitMs = 60000;

void Pump() { QApplication::processEvents(QEventLoop::AllEvents, 10); }

bool PumpUntil(const std::function<bool()>& done, int64_t limitMs) {
  const int64_t end = NowMs() + limitMs;
  while (!done()) {
    if (NowMs() > end) return false;
    Pump();
  }
  return true;
}

// The format and data of a WAV file: 16-bit stereo at the signal's rate is all that is judged.
struct WavContent {
  bool countable = false;  // 16-bit PCM, 2 channels, kRate
  std::string data;
};

WavContent ReadWav(const std::string& path) {
  const std::string bytes = FileBytes(path);
  WavContent content;
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return content;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le(at + 4, 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 24 <= bytes.size())
      content.countable = le(at + 8, 2) == 1 && le(at + 10, 2) == 2 && le(at + 12, 4) == kRate && le(at + 22, 2) == 16;
    if (bytes.compare(at, 4, "data") == 0) {
      content.data = bytes.substr(at + 8, std::min<size_t>(size, bytes.size() - at - 8));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return content;
}

// What the recording dialog shows a user: its state box, elapsed time, format, device and VOX.
std::string DialogShows(devgui::CRecordDlg* dialog) {
  using namespace devgui;
  auto combo = [&](unsigned id) {
    const QComboBox* box = dialog->GetDlgItemAs<QComboBox>(id);
    return box ? box->currentText().toStdString() : std::string("?");
  };
  std::string shows = "the dialog showed \"" + dialog->Meters()->StateText() + "\", " +
                      dialog->GetDlgItemText(IDC_REC_ELAPSED) + ", " + combo(IDC_REC_RATE) + " " +
                      combo(IDC_REC_RESOLUTION) + (dialog->IsDlgButtonChecked(IDC_REC_MONO) ? " mono" : " stereo") +
                      ", device \"" + combo(IDC_REC_DEVICE) + "\"";
  if (dialog->IsDlgButtonChecked(IDC_REC_VOX)) {
    const QSpinBox* level = dialog->GetDlgItemAs<QSpinBox>(IDC_REC_VOX_LEVEL);
    const QSpinBox* seconds = dialog->GetDlgItemAs<QSpinBox>(IDC_REC_VOX_SECONDS);
    shows += ", VOX on at " + std::to_string(level ? level->value() : 0) + " dB for " +
             std::to_string(seconds ? seconds->value() : 0) + " s";
  }
  return shows;
}

}  // namespace

std::string RunRecordStep(app::CMainFrame* frame, int turnsBeforeRec, std::string* what) {
  *what = "record: ";
  if (!getenv("PULSE_SERVER")) return *what += "no sound server", std::string();
  frame->UpdateCommandUI();
  QAction* record = frame->Action(ID_RECORD_FILE);
  CTransport* transport = Transport();
  if (!record || !record->isEnabled() || !transport || transport->IsPlayingOrRecording())
    return *what += "File > Record File greyed or the transport busy", std::string();
  CountingPlayer player;
  if (!player.Start(Pump)) return *what += "the counting signal did not play", std::string();

  record->trigger();
  devgui::CRecordDlg* dialog = devgui::CRecordDlg::Instance();
  if (!dialog) return *what += "File > Record File opened no dialog", std::string();
  *what += "File > Record File; Rec after " + std::to_string(turnsBeforeRec) + " turns";
  for (int n = 0; n < turnsBeforeRec; ++n) Pump();
  // A second Rec in the same dialog appends: the part this press records begins at the file's end.
  // A take that shows no time (00:00) is not continued: the press makes a new take under the same
  // working name, which begins at the file's start. So the file's earlier sound is kept, to tell the
  // two apart by what the file holds after the press.
  const std::string earlierFile = dialog->Session().m_strFileName;
  const std::string earlierData = earlierFile.empty() ? std::string() : ReadWav(earlierFile).data;
  // A take held by Pause (Pause File, or Pause in the dialog) goes on at the press. Its file is still
  // being written, so what it holds from before the pause cannot be read yet: the part this press adds
  // is found by this step's signal, which began playing after the pause. A take paused before it
  // kept anything holds nothing else and is judged as a new take.
  const bool resumed = transport->GetState() == kTransportRecordPaused;
  CSoundIO* heldDevice = transport->Device();
  const uint32_t heldBytes = resumed && heldDevice ? heldDevice->GetRecordedBytes() : 0;
  const bool heldSound = resumed && (!earlierData.empty() || heldBytes > 0);
  const std::string before = DialogShows(dialog) + ", transport state " + std::to_string(transport->GetState());
  // Where the signal stands is taken just before the press: a report taken after it may follow a
  // break in the playing (a starved server) and would misplace the press by that much.
  const CountingPlayer::Position playing = player.Now();
  QTest::mouseClick(dialog->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
  // A question the press asks (discard the earlier take?) is answered by the walk's own answers.
  if (!devgui::CRecordDlg::Instance() || transport->GetState() != kTransportRecording)
    return *what += " (it did not record; " + before + ")", std::string();
  const int64_t pressed = CountingPlayer::FrameAt(playing, transport->KeepingSinceUs());
  // With VOX on the level gate decides what is kept: a take may hold less than the time it ran, and
  // it begins when the sound first crossed the trip level, not at the press. The step stops after
  // a second of sound and judges nothing.
  if (dialog->IsDlgButtonChecked(devgui::IDC_REC_VOX)) {
    const bool heard = PumpUntil([&] { return player.FrameHeardNow() - pressed >= kRate; }, kRecordWaitMs);
    if (!(dialog = devgui::CRecordDlg::Instance())) return *what += " (the dialog went)", std::string();
    QTest::mouseClick(dialog->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
    PumpUntil([&] { return transport->GetState() != kTransportRecording; }, kRecordWaitMs);
    if (!heard) return "the counting signal stopped playing while Rec ran with VOX on";
    return *what += ", Stop (VOX on: the gate decides what is kept, not judged)", std::string();
  }
  auto recordedBytes = [&] {
    CSoundIO* device = transport->Device();
    return device ? device->GetRecordedBytes() : kRecordedBytes;
  };
  // A resumed take goes on counting on the device that recorded before its pause: the second is
  // counted from the press, or from zero where the press opened a new device.
  const uint32_t bytesAtPress = recordedBytes();
  auto recordedSincePress = [&] {
    const uint32_t now = recordedBytes();
    return now >= bytesAtPress ? now - bytesAtPress : now;
  };
  const bool recorded = PumpUntil([&] { return recordedSincePress() >= kRecordedBytes; }, kRecordWaitMs);
  dialog = devgui::CRecordDlg::Instance();
  if (!dialog) return *what += " (the dialog went)", std::string();
  const std::string shown = DialogShows(dialog);
  const uint32_t bytes = recordedSincePress();
  const int state = transport->GetState();
  QTest::mouseClick(dialog->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
  *what += ", Stop";
  PumpUntil([&] { return transport->GetState() != kTransportRecording; }, kRecordWaitMs);
  // The step's own account goes with it: a message the program showed meanwhile (answered by the
  // walk) tells why it stopped.
  if (!recorded)
    return "Rec recorded " + std::to_string(bytes) + " bytes, less than a second, in " +
           std::to_string(kRecordWaitMs / 1000) + " s (transport state " + std::to_string(state) + "; " + shown +
           "; before Rec " + before + "; the step: " + *what + ")";

  const std::string file = dialog->Session().m_strFileName;
  const WavContent content = ReadWav(file);
  if (!content.countable) return *what += " (not 16-bit stereo at 44.1 kHz: not judged)", std::string();
  const bool appended = !resumed && !earlierData.empty() && file == earlierFile &&
                        content.data.compare(0, earlierData.size(), earlierData) == 0;
  size_t partStart = appended ? earlierData.size() : 0;
  if (heldSound) {
    // The part begins with the first frame of this step's signal. Silence before it cannot be told
    // from the silence the take held before its pause, so only where it begins is judged.
    const std::vector<int16_t> all = vxtest::Pcm16Samples(content.data);
    size_t at = std::min(earlierData.size(), content.data.size()) / 4 * 2;
    // Other sound the take held before its pause is no count: the signal counts on frame by frame.
    const auto counting = [&](size_t i) {
      if (i + 2 * kRunFrames > all.size() || CountOf(all[i], all[i + 1]) < 0) return false;
      for (size_t k = 1; k < kRunFrames; ++k)
        if (CountOf(all[i + 2 * k], all[i + 2 * k + 1]) != CountOf(all[i], all[i + 1]) + static_cast<int64_t>(k))
          return false;
      return true;
    };
    while (at + 1 < all.size() && !counting(at)) at += 2;
    partStart = at * 2;
    *what += " (a paused take resumed; it held " + std::to_string(std::max<size_t>(earlierData.size(), heldBytes)) +
             " bytes before the pause)";
  }
  if (content.data.size() < partStart + kJudgedFrames * 4) return "Rec then Stop after a second left " +
                                                                    std::to_string(content.data.size() - std::min(content.data.size(), partStart)) +
                                                                    " bytes of sound in " + file;
  const std::vector<int16_t> samples = vxtest::Pcm16Samples(content.data.substr(partStart));
  size_t first = 0;
  while (first + 1 < samples.size() && CountOf(samples[first], samples[first + 1]) < 0) first += 2;
  if (first + 2 * kJudgedFrames > samples.size()) return "the recording in " + file + " holds no sound";
  // A level or pan the walk set in the dialog changes the samples: only an unchanged signal (frames
  // that count on by one) tells which played frame it is.
  for (size_t i = first + 2; i < first + 2 * kJudgedFrames; i += 2)
    if (CountOf(samples[i], samples[i + 1]) != CountOf(samples[i - 2], samples[i - 1]) + 1)
      return *what += " (the signal was changed on its way: not judged)", std::string();
  const int64_t silence = static_cast<int64_t>(first / 2);
  const int64_t missing = CountOf(samples[first], samples[first + 1]) - pressed;
  *what += " (" + std::to_string(missing * 1000 / kRate) + " ms missing, " + std::to_string(silence * 1000 / kRate) +
           " ms of silence at the start)";
  if (missing > kMissingLimitFrames || missing < -kMissingLimitFrames)
    return "the recording " + file + " began " + std::to_string(missing) + " frames (" +
           std::to_string(missing * 1000 / kRate) + " ms) " + (missing > 0 ? "after" : "before") +
           " the sound playing at the press of Rec";
  if (silence > kMissingLimitFrames)
    return "the recording " + file + " began with " + std::to_string(silence) + " frames (" +
           std::to_string(silence * 1000 / kRate) + " ms) of silence where the sound played";
  return {};
}

}  // namespace walk
