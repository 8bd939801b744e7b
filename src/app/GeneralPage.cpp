/*
 * Builds a settings page from the stored values and writes the controls back when the page is
 * applied. The constructor fills each control from the settings record or, for a few values, from
 * the profile, and only then arranges them in layouts; it stores nothing. OnApply checks the
 * temporary folder before its first write, then updates the profile and the shared record from the
 * controls. The small helpers above keep both directions alike: a nonzero setting becomes a
 * checked box, and a checked box becomes 1.
 */
#include "app/GeneralPage.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/DialogPosition.h"
#include "ui/DirDialog.h"
#include "ui/PathFileDialog.h"

namespace app {

namespace {

namespace fs = std::filesystem;
constexpr const char* kMain = settings::kMainSection;

// Any nonzero value checks the box, and Flag later reads it back as 1, so a stored 5 turns into 1
// after an Apply.
QCheckBox* Check(const char* text, int value, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setChecked(value != 0);
  return box;
}

// The range has to be set before the value: a new QSpinBox runs from 0 to 99, so a value of 500
// set first would be cut to 99.
QSpinBox* Spin(int low, int high, int value, QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(low, high);
  spin->setValue(value);
  return spin;
}

// A folder edit with its browse button.
QWidget* FolderRow(QLineEdit* edit, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout belongs to row, so adding the edit makes row its parent in place of the page. The
  // edit then lives as long as the button whose handler captures it. The stretch of 1 gives it the
  // spare width.
  layout->addWidget(edit, 1);
  auto* browse = new QPushButton("...", row);
  // The width follows the font: with dots 12 pixels wide and an average character of 7, the button
  // gets 12 + 4 * 7 = 40 pixels.
  browse->setFixedWidth(browse->fontMetrics().horizontalAdvance("...") + 4 * browse->fontMetrics().averageCharWidth());
  // With row as the context object, Qt drops the connection when row is destroyed. Cancelling the
  // picker leaves the typed folder as it was.
  QObject::connect(browse, &QPushButton::clicked, row, [edit, row] {
    // The edit shows a folder's bytes that are not UTF-8 escaped; the picker takes and gives bytes.
    ui::CDirDialog dialog(ui::PathFromShown(edit->text()), {}, row);
    if (dialog.DoModal() == platform::IDOK) edit->setText(ui::ShownPath(dialog.GetPath()));
  });
  layout->addWidget(browse);
  return row;
}

// Takes the common button base class, so check boxes and radio buttons both go through it.
int Flag(const QAbstractButton* b) { return b->isChecked() ? 1 : 0; }

}  // namespace

CGeneralPage::CGeneralPage(QWidget* parent) : CPreferencePage(parent) {
  const CVxGlobals& g = GetGlobals();
  setObjectName("GeneralPage");
  // Shows the profile's own entry rather than the record's TempPath; the folder currently in use
  // is the default passed for a missing entry.
  m_tempPath = new QLineEdit(
      ui::ShownPath(platform::PathFromShownText(platform::GetProfileString(kMain, "TempPath", GetTempFolderString()))),
      this);
  m_presetPath = new QLineEdit(ui::ShownPath(g.PresetPath), this);
  m_fastEdit = Check("Enable Fast-Edit (single file editing mode)", g.SingleFileMode, this);
  m_saveSession = Check("Save edit session", g.AskSaveCutList, this);
  m_statusProgress = Check("Use status bar progress indicator instead of popup dialog", g.UseStatusProgress, this);
  m_loopPreview = Check("&Loop Preview", g.LoopPreview, this);
  m_autoSavePreset = Check("Auto Save Default Filter Preset", g.AutoSaveDefaultPreset, this);
  m_undoLevels = Spin(settings::kMaxUndoLevsMin, settings::kMaxUndoLevsMax, settings::GetMaxUndoLevs(), this);
  // A stored value outside the range is shown at the nearest limit, 0 as 1 and 40000 as 32767, and
  // the next successful Apply stores that shown value.
  m_nudge = Spin(1, 32767, std::clamp(g.Nudge, 1, 32767), this);
  m_playSelected = new QRadioButton("Play selected area", this);
  m_playCursor = new QRadioButton("Play from cursor", this);
  m_reactionTime = Spin(0, 1000, std::clamp(g.ReactionTime, 0, 1000), this);
  m_recallDefault = new QRadioButton("Recall default", this);
  m_recallLast = new QRadioButton("Recall last selection", this);
  m_vuLinear = new QRadioButton("Linear", this);
  m_vuLog = new QRadioButton("Log", this);
  // This option has no field in the record here: it is read from the profile and OnApply writes it
  // only there.
  m_alternateFft = Check("Use alternate FFT", platform::GetProfileInt(kMain, "useOldFFT", 0), this);
  m_openLast = Check("On startup, open last file edited", g.OpenLastEdited, this);
  m_openLibrary = Check("On startup, open VX Tune Library", g.ViewPlaylist, this);
  m_scrollOnPlay = Check("Scroll Waveform View on Playback", g.TrackPlayback, this);
  m_sourceFolderTemp = Check("Use source directory for temp files", g.UseLocalTempDir ? 1 : 0, this);
  m_tabs = Check("Use tabbed editor windows", g.UseTabs, this);
  // The source folder serves as the temporary folder only in FastEdit.
  m_sourceFolderTemp->setEnabled(m_fastEdit->isChecked());
  // The toggled signal comes only on a change, which is why the starting state is set separately
  // above. Disabling the box leaves its check mark alone, so the choice returns when Fast-Edit is
  // checked again.
  connect(m_fastEdit, &QCheckBox::toggled, m_sourceFolderTemp, &QWidget::setEnabled);

  auto* layout = new QVBoxLayout(this);
  auto* folders = new QFormLayout;
  folders->addRow("Drive and Directory for temporary wave files:", FolderRow(m_tempPath, this));
  folders->addRow("Drive and directory for Presets:", FolderRow(m_presetPath, this));
  folders->addRow("Number of undo levels", m_undoLevels);
  folders->addRow("Nudge size", m_nudge);
  folders->addRow("Marker Reaction Time", m_reactionTime);
  layout->addLayout(folders);
  // Both radio buttons move from the page into the new box, which also owns their button group.
  // Checking one of the pair therefore clears just the other.
  auto group = [this](const char* title, QRadioButton* a, QRadioButton* b) {
    auto* box = new QGroupBox(title, this);
    auto* row = new QHBoxLayout(box);
    row->addWidget(a);
    row->addWidget(b);
    auto* buttons = new QButtonGroup(box);
    buttons->addButton(a);
    buttons->addButton(b);
    return box;
  };
  auto* groups = new QHBoxLayout;
  groups->addWidget(group("Play button", m_playSelected, m_playCursor));
  groups->addWidget(group("Preset recall", m_recallDefault, m_recallLast));
  groups->addWidget(group("VU Meter Scale", m_vuLinear, m_vuLog));
  // At a large font the three choices stand one under another rather than widen the sheet past the
  // screen (the sheet's and the tab's margins stand beside them).
  ui::RowOrColumn(groups, this, 5 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
  layout->addLayout(groups);
  // Checked once each pair has its own group (siblings would otherwise exclude one another).
  (g.PlayFromCursor ? m_playCursor : m_playSelected)->setChecked(true);
  (g.RecallLastPreset ? m_recallLast : m_recallDefault)->setChecked(true);
  (g.VuScale ? m_vuLog : m_vuLinear)->setChecked(true);
  for (QCheckBox* box : {m_fastEdit, m_sourceFolderTemp, m_saveSession, m_statusProgress, m_loopPreview,
                         m_autoSavePreset, m_alternateFft, m_openLast, m_openLibrary, m_scrollOnPlay, m_tabs})
    layout->addWidget(box);
  // The stretch takes the spare height, so the rows stay together at the top of a tall sheet.
  layout->addStretch();
}

// Both refusals come before anything is written, so a false return leaves profile and record
// untouched. A new check that can refuse belongs above the first write too.
bool CGeneralPage::OnApply() {
  // Trimming comes before the empty test, so a folder of nothing but spaces counts as blank.
  std::string temp = ui::PathFromShown(m_tempPath->text().trimmed());
  if (temp.empty()) {
    platform::AfxMessageBox(IDS_TEMP_PATH_BLANK, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    m_tempPath->setFocus();
    return false;
  }
  std::error_code ec;
  // The error_code overload reports failure by returning false instead of throwing, so a path that
  // cannot be examined is refused like a missing one. A path naming an ordinary file is refused as
  // well.
  if (!fs::is_directory(temp, ec)) {
    platform::MessageBox(platform::LoadString(IDS_TEMP_PATH_NOT_FOUND) + platform::EscapeInvalidUtf8(temp), "Error",
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
    m_tempPath->setFocus();
    return false;
  }
  CVxGlobals& g = GetGlobals();
  // Made only after the checks have passed, the batch lives until the function returns, so every
  // profile write below falls within its lifetime.
  platform::ProfileBatch batch;
  // Single values in the fixed order; the record takes them as it goes.
  platform::WriteProfileString(kMain, "TempPath", temp);
  // The folder goes to three places: the profile entry the constructor shows, the current
  // temporary folder and the record. They must be changed together, or the page could show a
  // folder other than the one in use.
  SetTempFolderString(temp);
  g.TempPath = temp;
  // Read even while the box is disabled, so the choice is kept when Fast-Edit is off.
  g.UseLocalTempDir = m_sourceFolderTemp->isChecked();
  platform::WriteProfileInt(kMain, "UseLocalTempDir", g.UseLocalTempDir ? 1 : 0);
  g.ReactionTime = m_reactionTime->value();
  platform::WriteProfileInt(kMain, "ReactionTime", g.ReactionTime);
  // No record field is set for the undo depth; the constructor reads it back through
  // GetMaxUndoLevs.
  platform::WriteProfileInt(kMain, settings::kMaxUndoLevsValueName, m_undoLevels->value());
  platform::WriteProfileInt(kMain, "Nudge", m_nudge->value());
  g.LoopPreview = Flag(m_loopPreview);
  platform::WriteProfileInt(kMain, "LoopPreview", g.LoopPreview);
  platform::WriteProfileInt(kMain, "AutoSaveDefaultPreset", Flag(m_autoSavePreset));
  platform::WriteProfileInt(kMain, "SingleFileMode", Flag(m_fastEdit));
  platform::WriteProfileInt(kMain, "AskSaveCutList", Flag(m_saveSession));
  platform::WriteProfileInt(kMain, "UseStatusProgress", Flag(m_statusProgress));
  // One button of each pair is enough, since the two exclude one another: Log checked stores 1,
  // Linear checked stores 0.
  platform::WriteProfileInt(kMain, "VuScale", Flag(m_vuLog));
  platform::WriteProfileInt(kMain, "PlayFromCursor", Flag(m_playCursor));
  platform::WriteProfileInt(kMain, "RecallLastPreset", Flag(m_recallLast));
  platform::WriteProfileInt(kMain, "useOldFFT", Flag(m_alternateFft));
  platform::WriteProfileInt(kMain, "UseTabs", Flag(m_tabs));
  g.UseTabs = Flag(m_tabs);
  g.VuScale = Flag(m_vuLog);
  g.UseStatusProgress = Flag(m_statusProgress);
  g.AskSaveCutList = Flag(m_saveSession);
  g.SingleFileMode = Flag(m_fastEdit);
  g.AutoSaveDefaultPreset = Flag(m_autoSavePreset);
  g.PlayFromCursor = Flag(m_playCursor);
  g.RecallLastPreset = Flag(m_recallLast);
  g.OpenLastEdited = Flag(m_openLast);
  SetPresetPath(ui::PathFromShown(m_presetPath->text()));
  g.TrackPlayback = Flag(m_scrollOnPlay);
  g.ViewPlaylist = Flag(m_openLibrary);
  // No clamp is needed here, because the spin box already holds the value within 1 to 32767.
  g.Nudge = m_nudge->value();
  return true;
}

}  // namespace app
