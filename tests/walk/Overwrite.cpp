// The walk's overwrite step, judged by check 1: in Classic Edit a filter's result shows as the
// destination, the user saves it under a name (Save Destination As), changes a value and runs the
// filter again. The run writes into the file the user saved, so it must ask "File exists" first:
// after No the saved file is as it was, after Yes it holds the new result, and without the question
// it must not have changed at all. A run the program refuses after the Yes and says why (the
// destination has another format than a run into its range writes, say) leaves the file as it was:
// the user was told, so that is no lost result, and the Yes was not judged. The second Run's settings
// differ from those the saved result was made with (the same settings write the same bytes).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <map>

#include "Checks.h"
#include "Walk.h"
#include "app/AudioDoc.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/ProcessingDriver.h"
#include "platform/Globals.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "ui/SliderCtrl.h"

namespace walk {
namespace fs = std::filesystem;

namespace {

// Longest the step waits for a run or a save to end (a wait on the program, never a judgement).
constexpr int64_t kWorkWaitMs = 120000;


// Answers the modal windows the step meets: the open and save dialogs with the step's names, the
// question "File exists" with the step's answer, any other question with its way out.
class OverwriteAnswers : public QObject {
 public:
  OverwriteAnswers() {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] { Answer(); });
    m_timer.start();
  }
  std::string open;             // what the next open dialog chooses
  std::string saveAs;           // what the next save dialog chooses
  bool overwrite = false;       // the answer to "File exists"
  int overwriteAsked = 0;       // times "File exists" was asked
  int othersAnswered = 0;       // message boxes other than "File exists" answered
  std::string said;

  // Adds `text` and what was answered meanwhile to the step's description.
  void Said(const std::string& text, std::string* what) {
    *what += text + (said.empty() ? "" : " (" + said.substr(0, said.size() - 2) + ")") + "; ";
    said.clear();
  }

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || m_answering) return;
    m_answering = true;
    QPointer<QWidget> guard(modal);
    auto* files = qobject_cast<QFileDialog*>(modal);
    if (!files) files = modal->findChild<QFileDialog*>();  // Save As keeps its file view inside
    if (files) {
      std::string& name = files->acceptMode() == QFileDialog::AcceptSave ? saveAs : open;
      if (name.empty()) {
        said += "file dialog: Cancel; ";
        qobject_cast<QDialog*>(modal)->reject();
      } else {
        said += "file dialog: " + fs::path(name).filename().string() + "; ";
        files->setDirectory(QString::fromStdString(fs::path(name).parent_path().string()));
        if (!TypeFileName(files, fs::path(name).filename().string())) files->selectFile(QString::fromStdString(name));
        name.clear();
        static_cast<QDialog*>(files)->accept();
      }
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      const bool exists = box->windowTitle() == "File exists";
      if (exists) ++overwriteAsked;
      else ++othersAnswered;
      AnswerBox(box, exists ? QStringList{overwrite ? "Yes" : "No"} : QStringList{"No", "Cancel", "Close", "OK"}, 60,
                &said);
    } else {
      said += "closed " + modal->windowTitle().toStdString() + "; ";
      modal->close();
    }
    m_answering = false;
  }

  QTimer m_timer;
  bool m_answering = false;
};

void WaitWorkDone(app::CMainFrame* frame) {
  const int64_t end = NowMs() + kWorkWaitMs;
  do QApplication::processEvents(QEventLoop::AllEvents, 20);
  while (frame && (g_Busy || frame->IsBusy() || QApplication::activeModalWidget()) && NowMs() < end);
}

void Trigger(app::CMainFrame* frame, unsigned id) {
  frame->UpdateCommandUI();
  if (QAction* action = frame->Action(id); action && action->isEnabled()) action->trigger();
  WaitWorkDone(frame);
}

// The active document of a wave file of the user's, in either mode (none when there is none).
CVexorDoc* UserWave(app::CMainFrame* frame, const Folders& folders) {
  auto* audio = dynamic_cast<app::CAudioDoc*>(frame->ActiveDocument());
  if (!audio) return nullptr;
  CVexorDoc& doc = audio->GetVexorDoc();
  const fs::path path = doc.GetPathName();
  if (doc.IsNewRecording() || path.extension() != ".wav" || path.parent_path() != folders.user) return nullptr;
  return &doc;
}

// The same in Classic Edit.
CVexorDoc* ClassicUserWave(app::CMainFrame* frame, const Folders& folders) {
  CVexorDoc* doc = UserWave(frame, folders);
  return doc && !doc->m_bFastEdit ? doc : nullptr;
}

// The first band moved by a page, as a click beside its thumb does; false when it cannot move.
bool MoveFirstBand(CEq* eq, bool down) {
  ui::CSliderCtrl* slider = eq->BandSlider(0);
  const int before = slider->GetPos();
  slider->triggerAction(down ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
  QApplication::processEvents();
  return slider->GetPos() != before;
}

// The equalizer's settings each result file of the user's was last made with, as far as this session
// saw it made. A second Run with those same settings writes the same bytes again, which could not be
// told from a Run that wrote nothing: the step moves the band to other settings.
using EqSettings = std::array<int, CEq::kBands>;
EqSettings Settings(const CEq* eq) {
  EqSettings bands{};
  for (int band = 0; band < CEq::kBands; ++band) bands[band] = eq->BandSlider(band)->GetPos();
  return bands;
}
std::map<std::string, EqSettings>& MadeWith() {
  static std::map<std::string, EqSettings> made;
  return made;
}

// The first band moved a page to settings other than `made` (when known): down, else up; false
// when no move reaches other settings.
bool MoveFirstBandAwayFrom(CEq* eq, const EqSettings* made) {
  const auto other = [&] { return !made || Settings(eq) != *made; };
  if (MoveFirstBand(eq, true)) {
    if (other()) return true;
    MoveFirstBand(eq, false);  // back where it was, then up
  }
  return MoveFirstBand(eq, false) && other();
}

bool PressRun(CEq* eq, app::CMainFrame* frame) {
  auto* run = eq->GetDlgItemAs<QPushButton>(platform::IDOK);
  if (!run || !run->isVisible() || !run->isEnabled()) return false;
  QTest::mouseClick(run, Qt::LeftButton);
  WaitWorkDone(frame);
  return true;
}

}  // namespace

ClassicHolders ClassicEditFiles(app::CMainFrame* frame) {
  ClassicHolders files;
  if (!frame) return files;
  for (app::CChildFrame* child : frame->Children())
    if (auto* audio = dynamic_cast<app::CAudioDoc*>(child->GetActiveDocument())) {
      const CVexorDoc& doc = audio->GetVexorDoc();
      if (doc.m_bFastEdit) continue;
      files[doc.GetPathName()].insert(&doc);
      if (!doc.m_strDestPath.empty()) files[doc.m_strDestPath].insert(&doc);
    }
  return files;
}

static std::string OverwriteSequence(app::CMainFrame* frame, const Folders& folders, size_t step,
                                     const std::string& waveToOpen, OverwriteAnswers& answers, std::string* what,
                                     bool* judged) {
  const bool overwrite = answers.overwrite;
  auto said = [&](const std::string& text) { answers.Said(text, what); };
  // Classic Edit on a wave file of the user's: FastEdit Mode is taken off (it applies to the files
  // opened after it) and one is opened when none is active in Classic Edit.
  // The mode command is greyed while no audio window is active (the library's, say): then the file
  // opens in FastEdit, and the mode switched once it is active reopens it in Classic Edit.
  const auto fastEditOff = [&] {
    Trigger(frame, ID_FASTEDITMODE);
    said(GetGlobals().SingleFileMode ? "FastEdit Mode greyed" : "FastEdit Mode off");
  };
  CVexorDoc* doc = ClassicUserWave(frame, folders);
  if (!doc && GetGlobals().SingleFileMode) fastEditOff();
  if (!doc && !waveToOpen.empty()) {
    answers.open = waveToOpen;
    Trigger(frame, ID_FILE_OPEN);
    said("File > Open");
    doc = ClassicUserWave(frame, folders);
    if (CVexorDoc* fast = UserWave(frame, folders); !doc && fast && !fast->IsModified() && GetGlobals().SingleFileMode) {
      fastEditOff();
      doc = ClassicUserWave(frame, folders);
    }
  }
  if (!doc) return *what += "no Classic Edit wave document", std::string();
  // No filter runs while the lower pane shows a spectrogram (the program says so and asks to turn it
  // off): the user closes the display first, as the message asks.
  if (IVexorView* view = doc->GetView(); view && view->GetAnalysisDisplay() && !view->GetHistogram()) {
    Trigger(frame, ID_CLOSE_ANALYSIS_DISPLAY);
    said("spectrogram closed");
    if (!(doc = ClassicUserWave(frame, folders))) return *what += "no Classic Edit wave document", std::string();
  }

  Trigger(frame, ID_FILTER_EQUALIZER);
  CFilterDialogLink** holder = FilterDialogHolder(CEq::kFilterType);
  CEq* eq = holder ? dynamic_cast<CEq*>(*holder) : nullptr;
  if (!eq || !eq->isVisible()) return *what += "no equalizer", std::string();
  said("Equalizer");
  // A bypassed equalizer writes its input unchanged, so that two runs could not be told apart: the
  // user takes Bypass off first.
  if (auto* bypass = eq->GetDlgItemAs<QAbstractButton>(CFilterDialog::IDC_BYPASS_ID); bypass && bypass->isChecked()) {
    bypass->click();
    said("Bypass off");
  }
  // A result of the user's own (saved before) is written over by this run already; a fresh one is
  // saved under a name first.
  const bool fresh = doc->m_strDestPath.empty() || doc->m_bDestUnsaved ||
                     fs::path(doc->m_strDestPath).parent_path() != folders.user;
  if (fresh) {
    MoveFirstBand(eq, true);
    const EqSettings firstRun = Settings(eq);
    if (!PressRun(eq, frame)) return *what += "Run greyed", std::string();
    said("band down, Run");
    if (!(doc = ClassicUserWave(frame, folders)) || doc->m_strDestPath.empty())
      return *what += "no destination", std::string();
    answers.saveAs = (folders.user / ("walk " + std::to_string(step) + " result.wav")).string();
    const std::string name = answers.saveAs;
    Trigger(frame, ID_FILE_SAVE_AS);
    said("Save Destination As");
    if (!(doc = ClassicUserWave(frame, folders)) || doc->m_strDestPath != name || !fs::exists(name))
      return *what += "the result was not saved under " + name, std::string();
    MadeWith()[name] = firstRun;
  }
  const std::string saved = doc->m_strDestPath;
  const Snapshot before = TakeSnapshot(folders);
  const auto made = MadeWith().find(saved);
  if (!MoveFirstBandAwayFrom(eq, made == MadeWith().end() ? nullptr : &made->second))
    return *what += "the band does not move", std::string();
  const EqSettings secondRun = Settings(eq);
  // With Left Only or Right Only chosen the run equalizes that channel of a stereo source and the
  // other passes as it came.
  const int worked = g_LeftOnly ? 0 : g_RightOnly ? 1 : -1;
  const int othersBefore = answers.othersAnswered;
  if (!PressRun(eq, frame)) return *what += "Run greyed", std::string();
  // The run ended undone and a message said so (the run's own result: a run the program counts as
  // done is judged, whatever it showed).
  const bool refused = ProcessingDriver().m_nLastResult != kDriverDone && answers.othersAnswered > othersBefore;
  said("band moved, Run again over " + fs::path(saved).filename().string());
  const Snapshot after = TakeSnapshot(folders);

  *judged = true;
  const auto savedBefore = before.find(saved);
  const auto savedAfter = after.find(saved);
  const bool savedChanged = savedBefore == before.end() || savedAfter == after.end() || !(savedBefore->second == savedAfter->second);
  const bool allowed = answers.overwriteAsked > 0 && overwrite;
  if (allowed && savedChanged) MadeWith()[saved] = secondRun;
  for (const auto& [path, state] : after) {
    auto it = before.find(path);
    if (it != before.end() && it->second == state) continue;
    if (allowed && path == saved) continue;
    return answers.overwriteAsked == 0
               ? "the second Run changed " + path + " without asking \"File exists\""
               : "after " + std::string(overwrite ? "Yes" : "No") + " to \"File exists\" the second Run changed " + path;
  }
  for (const auto& [path, state] : before)
    if (!after.count(path)) return "the second Run removed " + path;
  if (allowed && !savedChanged && refused) {
    *judged = false;
    return *what += "the run refused after the Yes, saying why: not judged", std::string();
  }
  // Digital silence through an equalizer is digital silence whatever its bands: the new result is the
  // old one byte for byte (earlier steps may have muted the source). So it is when only the channel
  // the run equalizes is silent (a Mute under Right Only silences the right channel, and the next
  // Run under Right Only passes the left as it came): the bands change nothing the user gets.
  if (allowed && !savedChanged && !DigitalSilence(saved, worked))
    return "after Yes to \"File exists\" the second Run left " + saved + " as it was: the new result is not in it";
  return {};
}

std::string RunOverwriteStep(app::CMainFrame* frame, const Folders& folders, size_t step, bool overwrite,
                             const std::string& waveToOpen, std::string* what, bool* judged) {
  OverwriteAnswers answers;
  answers.overwrite = overwrite;
  *what = "overwrite: ";
  *judged = false;
  const bool fastEdit = GetGlobals().SingleFileMode != 0;
  const std::string problem = OverwriteSequence(frame, folders, step, waveToOpen, answers, what, judged);
  // The mode the walk was in comes back, as a user who tried Classic Edit for one job switches back.
  if (problem.empty() && fastEdit && !GetGlobals().SingleFileMode) {
    if (what->size() < 2 || what->compare(what->size() - 2, 2, "; ") != 0) *what += "; ";
    Trigger(frame, ID_FASTEDITMODE);
    answers.Said("FastEdit Mode on again", what);
  }
  return problem;
}

}  // namespace walk
