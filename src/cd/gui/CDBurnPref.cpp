/*
 * Edits the audio burn options against what one drive can do. The constructor builds the controls,
 * OnInitDialog fills them from the stored options and the drive's speed list, and OnOK stores them
 * again. In between, a mode click sends the choice through cd::Normalise with the drive's modes
 * and shows the outcome. Modes are numbered 0 disc, 1 session and 2 track at once.
 */
#include "cd/gui/CDBurnPref.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "cd/gui/CdIds.h"
#include "platform/WinTypes.h"
#include "settings/VxGlobals.h"

namespace cdgui {

CCDBurnPref::CCDBurnPref(const cd::CDDVDINFO& drive, QWidget* parent)
    : ui::CDialog(IDD_CDBURN_PREF, parent), m_drive(drive) {
  setWindowTitle("CD Burner Preferences");
  auto* layout = new QVBoxLayout(this);
  auto* speedRow = new QHBoxLayout;
  speedRow->addWidget(AddStatic(ui::IDC_STATIC, "Burn Speed:"));
  speedRow->addWidget(AddComboBox(IDC_PREF_SPEED), 1);
  layout->addLayout(speedRow);

  QGroupBox* mode = AddGroupBox(ui::IDC_STATIC, "Mode");
  auto* modeLayout = new QVBoxLayout(mode);
  modeLayout->addWidget(AddRadioButton(IDC_PREF_MODE_DAO, "Disc At Once mode (Gapless) recording", true));
  // Hidden but still part of the group, so the button order keeps matching the mode numbers and
  // track at once stays 2.
  QRadioButton* sao = AddRadioButton(IDC_PREF_MODE_SAO, "Session At Once (Multisession Gapless)");
  sao->hide();
  modeLayout->addWidget(sao);
  modeLayout->addWidget(AddRadioButton(IDC_PREF_MODE_TAO, "Track At Once"));
  layout->addWidget(mode);

  layout->addWidget(AddCheckBox(IDC_PREF_CDTEXT, "Write CD Text"));
  layout->addWidget(AddCheckBox(IDC_PREF_OPC, "Enable Optimum Power Calibration "));
  auto* gapRow = new QHBoxLayout;
  gapRow->addWidget(AddStatic(ui::IDC_STATIC, "Track Gap (seconds)"));
  gapRow->addWidget(AddEdit(IDC_PREF_GAP));
  gapRow->addStretch(1);
  layout->addLayout(gapRow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "OK"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(buttons);

  for (unsigned id : {IDC_PREF_MODE_DAO, IDC_PREF_MODE_SAO, IDC_PREF_MODE_TAO})
    OnCommandId(id, [this] { OnModeClicked(); });
}

bool CCDBurnPref::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  const cd::AudioBurnOptions options = cd::LoadAudioBurnOptions();
  m_nMode = options.mode;
  m_bWriteCDText = options.writeCdText ? 1 : 0;
  m_bOPC = options.opc ? 1 : 0;
  m_dGapSeconds = options.gapSeconds;
  QComboBox* speeds = GetDlgItemAs<QComboBox>(IDC_PREF_SPEED);
  for (const cd::SpeedEntry& entry : m_drive.WriteSpeeds)
    speeds->addItem(QString::fromUtf8(entry.label ? entry.label : std::to_string(entry.speed).c_str()));
  if (!m_drive.WriteSpeeds.empty())
    speeds->setCurrentIndex(cd::SelectedSpeedIndex(GetGlobals().BurnSpeed, static_cast<int>(m_drive.WriteSpeeds.size())));
  UpdateData(false);
  // The stored mode may not suit this drive; the adjustment touches only the members, so the
  // controls are filled once more afterwards.
  Normalise();
  UpdateData(false);
  EnableControls();
  return true;
}

void CCDBurnPref::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Radio(pDX, IDC_PREF_MODE_DAO, m_nMode);
  ui::DDX_Check(pDX, IDC_PREF_CDTEXT, m_bWriteCDText);
  ui::DDX_Check(pDX, IDC_PREF_OPC, m_bOPC);
  ui::DDX_Text(pDX, IDC_PREF_GAP, m_dGapSeconds);
  // Checks the gap just read; when it is out of range, OnOK gets false from UpdateData and the
  // dialog stays open with nothing stored.
  ui::DDV_MinMaxDouble(pDX, m_dGapSeconds, 0.0, cd::kMaxGapSeconds);
}

// Only the mode and CD-Text flag make the round trip, so calibration and gap keep their values.
void CCDBurnPref::Normalise() {
  cd::AudioBurnOptions options;
  options.mode = m_nMode;
  options.writeCdText = m_bWriteCDText != 0;
  options = cd::Normalise(options, m_drive.Modes());
  m_nMode = options.mode;
  m_bWriteCDText = options.writeCdText ? 1 : 0;
}

void CCDBurnPref::EnableControls() {
  EnableDlgItem(IDC_PREF_CDTEXT, m_nMode == 0);
  EnableDlgItem(IDC_PREF_GAP, m_nMode == 2);
}

void CCDBurnPref::OnModeClicked() {
  // Filling the controls can itself set off a click, which must not read them back halfway.
  if (InDataExchange()) return;
  // Only the mode and the CD-Text box are read here: the gap may be half typed.
  m_nMode = IsDlgButtonChecked(IDC_PREF_MODE_DAO) ? 0 : IsDlgButtonChecked(IDC_PREF_MODE_SAO) ? 1 : 2;
  m_bWriteCDText = IsDlgButtonChecked(IDC_PREF_CDTEXT) ? 1 : 0;
  Normalise();
  // The button is found by adding the mode to the first id, so the three ids must be consecutive
  // in mode order.
  CheckRadioButton(IDC_PREF_MODE_DAO, IDC_PREF_MODE_TAO, IDC_PREF_MODE_DAO + static_cast<unsigned>(m_nMode));
  CheckDlgButton(IDC_PREF_CDTEXT, m_bWriteCDText != 0);
  EnableControls();
}

void CCDBurnPref::OnOK() {
  if (!UpdateData(true)) return;
  cd::AudioBurnOptions options;
  options.mode = m_nMode;
  options.writeCdText = m_bWriteCDText != 0;
  options.opc = m_bOPC != 0;
  options.gapSeconds = m_dGapSeconds;
  cd::StoreAudioBurnOptions(options);
  const int speed = GetDlgItemAs<QComboBox>(IDC_PREF_SPEED)->currentIndex();
  // The list position is stored, not the speed itself; an empty list gives -1 and leaves the
  // earlier choice alone.
  if (speed >= 0) GetGlobals().BurnSpeed = speed;
  ui::CDialog::OnOK();
}

}  // namespace cdgui
