/*
 * Turns slider and edit positions into filter gains for three graphic equaliser dialogs, paints
 * the level bars used by related effects, and registers the equaliser and tone dialogs by filter
 * type. In each equaliser a gain array with the master last is the shared state: controls write
 * into it, DialogToFilter hands it to the filter, and FilterToDialog reloads it and moves the
 * controls. Runs and previews go through RunFilterThroughFrame, after the dialog has refreshed the
 * filter and put out its LED. The globals g_Busy and g_Clipped tie a dialog to the run in
 * progress.
 */
#include "filters/dialogs/EqualizerDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "filters/dialogs/DialogAudioFormat.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/effects/CascadeEqFilter.h"
#include "filters/effects/EffectFilter.h"
#include "filters/effects/EqFilter.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "platform/Tick.h"
#include "ui/NumEdit.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"
#include "ui/WinMessages.h"

// ---------------------------------------------------------------- laws

namespace eqlaw {
namespace {
constexpr double kBoost = 2.0, kCut = 0.8;
constexpr int kCentre = 50;
}  // namespace

// Position 25 gives u = 0.5 and a gain of 1.0, while 75 gives u = -0.5 and a gain of -0.4. The two
// slopes meet at 0 in the centre, so the law has no jump there.
double BandGainOfPosition(int position) {
  const double u = (kCentre - position) / static_cast<double>(kCentre);
  return u > 0 ? kBoost * u : kCut * u;
}

// The travel covers half a decade each way: position 0 gives about 3.162, 50 gives exactly 1 and
// 100 gives about 0.316.
double MasterOfPosition(int position) { return std::pow(10.0, (kCentre - position) / 100.0); }

// The sign of the gain picks the slope, as the sign of u does in the forward law: 1.0 returns to
// 25 and -0.4 to 75. A gain of 0 takes the cut branch and still lands on 50.
int PositionOfBandGain(double gain) {
  return static_cast<int>(effects::TruncStored(kCentre - kCentre * (gain > 0 ? gain / kBoost : gain / kCut)));
}

int PositionOfMaster(double factor) {
  // Written as a negated test so that NaN is caught along with zero and negative factors. None of
  // them has a usable logarithm, so they go to the bottom of the slider.
  if (!(factor > 0)) return 100;
  return static_cast<int>(effects::TruncStored(kCentre - 100 * std::log10(factor)));
}
std::string UnheldBandsNote(int sampleRate, const std::vector<double>& unheldCentres) {
  if (unheldCentres.empty()) return {};
  std::string bands;
  for (double f : unheldCentres) {
    if (!bands.empty()) bands += ", ";
    // Six significant digits without trailing zeros: 16000 stays "16000" and 62.5 stays "62.5".
    // One unheld band of 16000 at a rate of 22050 reads "At 22050 Hz the rate cannot hold the band
    // at 16000 Hz: left flat."
    bands += QString::number(f, 'g', 6).toStdString();
  }
  return "At " + std::to_string(sampleRate) + " Hz the rate cannot hold the band" +
         (unheldCentres.size() > 1 ? "s at " : " at ") + bands + " Hz: left flat.";
}

}  // namespace eqlaw

bool SliderThrottle::Accept(int code, uint32_t now) {
  // The thumb's release position and the end of scrolling always count: they carry where the
  // slider came to rest.
  const bool final = code == ui::SB_THUMBPOSITION || code == ui::SB_ENDSCROLL;
  // The unsigned difference stays right when the millisecond counter wraps: a last time of
  // 0xFFFFFFF0 and a present time of 0x10 are 32 ms apart. m_valid lets the first message through
  // whatever the clock reads.
  if (!final && m_valid && now - m_last < kIntervalMs) return false;
  // Messages that always pass also restart the interval, while a refused one leaves it alone, so a
  // steady drag still gets through once the interval is over.
  m_last = now;
  m_valid = true;
  return true;
}

ClipLedAction ClipLedPolicy(bool previewing, bool clipped, bool seenInRun) {
  ClipLedAction a;
  if (previewing) {
    if (clipped) a.flashMs = 2000;
    a.clearFlag = clipped;
    return a;
  }
  // seenInRun keeps the latch set on later calls, when the flag has been cleared and the new
  // blocks are within range.
  a.latch = clipped || seenInRun;
  a.clearFlag = clipped;
  return a;
}

namespace {

// The LED with its caption, as a small column.
QWidget* LedWithCaption(ui::CDialog* dialog, ui::CLed* led, const char* caption) {
  auto* box = new QWidget(dialog);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  // Adding the LED to this layout makes the box its Qt parent, so LED and caption move, hide and
  // are destroyed together.
  row->addWidget(led);
  row->addWidget(new QLabel(caption, box));
  return box;
}

}  // namespace

// ---------------------------------------------------------------- CGraphicEqDialog

void CGraphicEqDialog::DoDataExchange(ui::CDataExchange* pDX) { ui::DDX_Check(pDX, IDC_BYPASS_ID, m_bypass); }

void CGraphicEqDialog::Preview() {
  // RunFilter hands this mark on to the frame and UpdateClipLed reads it to choose between
  // flashing and latching, so it must be set before the run and dropped only after RunFilter
  // returns.
  m_bPreview = 1;
  UpdateData(false);
  RunFilter();
  m_bPreview = 0;
  // The window can be gone by the time the run returns, so its controls are written only while it
  // is alive.
  if (IsWindowAlive()) UpdateData(false);
}

// Called once from a derived constructor, after the bands are laid out, because it appends the
// rate note and the button row to the end of the layout. The caller keeps the returned LED; its Qt
// parent owns it.
ui::CLed* CGraphicEqDialog::AddEqButtonRow(QBoxLayout* layout, unsigned resetId, unsigned ledId,
                                           std::function<void()> reset) {
  // Reset Levels and the LED share the button row, so that thirty bands fit a small screen.
  m_rateNote = new QLabel(this);
  m_rateNote->setWordWrap(true);
  m_rateNote->hide();
  layout->addWidget(m_rateNote);
  QHBoxLayout* row = AddRunButtons();
  // The insert positions count from the first run button: Reset Levels takes slot 1, and the LED
  // then goes in at slot 2, right after it. Swapping the two inserts changes the order on screen.
  row->insertWidget(1, AddButton(resetId, "Reset Levels"));
  auto* led = new ui::CLed(this);
  RegisterControl(ledId, led);
  row->insertWidget(2, LedWithCaption(this, led, "Overload"));
  layout->addLayout(row);
  if (auto* run = GetDlgItemAs<QPushButton>(platform::IDOK)) run->setText("Run Eq");
  OnCommandId(resetId, std::move(reset));
  OnCommandId(IDC_BYPASS_ID, [this] { OnBypassClicked(); });
  return led;
}

void CGraphicEqDialog::ShowUnheldBands(int sampleRate, const std::vector<double>& unheldCentres) {
  // The label exists only once AddEqButtonRow has run. After that, text and visibility are both
  // set on each call, so an empty list also removes a note left by an earlier rate.
  if (!m_rateNote) return;
  const std::string note = eqlaw::UnheldBandsNote(sampleRate, unheldCentres);
  m_rateNote->setText(QString::fromStdString(note));
  m_rateNote->setVisible(!note.empty());
}

void CGraphicEqDialog::OnBypassClicked() {
  // The member is the state and the box only shows it: the value is flipped here and written to
  // the box, not read from it. The filter is told at once, so a click takes effect without another
  // Run.
  m_bypass = !m_bypass;
  UpdateData(false);
  if (m_pFilter) m_pFilter->SetBypass(m_bypass);
}

// ---------------------------------------------------------------- CEq

CEq::CEq() : CGraphicEqDialog(kTemplateId) {
  m_nFilterType = kFilterType;
  setWindowTitle("10 Band Graphic EQ");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddPresetBox());

  static const char* const kLabels[kBands] = {"31", "62", "125", "250", "500", "1000", "2000", "4000", "8000", "16000"};
  auto* grid = new QGridLayout;
  auto* scale = new QVBoxLayout;
  scale->addWidget(new QLabel("+12dB", this), 0, Qt::AlignTop);
  scale->addStretch(1);
  scale->addWidget(new QLabel("-12dB", this), 0, Qt::AlignBottom);
  grid->addLayout(scale, 0, 0);
  for (int i = 0; i < kBands; ++i) {
    m_bandSliders[i] = AddSlider(kBandSliderIds[i], Qt::Vertical);
    m_bandSliders[i]->setMinimumHeight(170);
    grid->addWidget(m_bandSliders[i], 0, i + 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(kLabels[i], this), 1, i + 1, Qt::AlignHCenter);
  }
  m_master = AddSlider(kMasterSliderId, Qt::Vertical);
  m_master->setMinimumHeight(170);
  grid->addWidget(m_master, 0, kBands + 2, Qt::AlignHCenter);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Gain"), 1, kBands + 2, Qt::AlignHCenter);
  // Grid columns: 0 holds the dB scale, 1 to 10 the bands, 11 is this empty gap and 12 the master.
  grid->setColumnMinimumWidth(kBands + 1, 12);
  layout->addLayout(grid);

  m_pLed = AddEqButtonRow(layout, kResetId, kLedId, [this] { ResetLevels(); });
}

bool CEq::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  m_gain.fill(0.0);
  // A clip left over from an earlier filter must not light this dialog's LED.
  g_Clipped = 0;
  FillPresetCombo();
  for (ui::CSliderCtrl* s : m_bandSliders) {
    s->SetRange(0, 100, true);
    s->SetTicFreq(10);
  }
  m_master->SetRange(0, 100, true);
  m_master->SetTicFreq(10);
  // Centre positions stand when there is no filter to read; otherwise FilterToDialog replaces
  // them. The ranges are set first, so that 50 is the middle of the travel.
  for (ui::CSliderCtrl* s : m_bandSliders) s->SetPos(50);
  m_master->SetPos(50);
  FilterToDialog();
  return true;
}


// One band changes, but DialogToFilter sends the whole curve, so the other entries of m_gain must
// already be current.
void CEq::SetBandFromSlider(int band) {
  m_gain[band] = eqlaw::BandGainOfPosition(m_bandSliders[band]->GetPos());
  DialogToFilter();
}

void CEq::SetMasterFromSlider() {
  m_gain[kBands] = eqlaw::MasterOfPosition(m_master->GetPos());
  DialogToFilter();
}

void CEq::DialogToFilter() {
  int p[kBands + 1];
  // The filter gets two forms of the same setting: whole slider positions as its parameters, and
  // the exact gains through SetCurve.
  for (int i = 0; i < kBands; ++i) p[i] = eqlaw::PositionOfBandGain(m_gain[i]);
  p[kBands] = eqlaw::PositionOfMaster(m_gain[kBands]);
  SetFilterParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  if (m_pFilter) m_pFilter->SetCurve(m_gain.data(), nullptr, nullptr, nullptr, kBands + 1);
}

void CEq::FilterToDialog() {
  if (!m_pFilter) return;
  m_pFilter->GetCurve(m_gain.data(), nullptr, nullptr, nullptr, nullptr);
  m_bypass = m_pFilter->m_bBypass != 0;
  for (int i = 0; i < kBands; ++i) m_bandSliders[i]->SetPos(eqlaw::PositionOfBandGain(m_gain[i]));
  m_master->SetPos(eqlaw::PositionOfMaster(m_gain[kBands]));
  // The master is read back from its slider, so it becomes the factor of a whole position, and the
  // curve goes back to the filter. A stored factor of 2.0 gives 50 - 30.1, position 19, and
  // returns as 10^0.31, about 2.04. The band gains keep the values the filter gave.
  SetMasterFromSlider();
  UpdateData(false);
  const int rate = FilterDialogAudioFormat().sampleRate;
  std::vector<double> unheld;
  for (int i = 0; i < kBands; ++i)
    if (!CEqFilter::HoldsBand(i, rate)) unheld.push_back(CEqFilter::Centre(i));
  ShowUnheldBands(rate, unheld);
}

void CEq::ResetLevels() {
  for (ui::CSliderCtrl* s : m_bandSliders) s->SetPos(50);
  m_master->SetPos(50);
  // The gains are recomputed by hand from the centred sliders: each band becomes 0.0 and the
  // master 1.0. Every call passes the curve on, so the filter follows the reset step by step.
  for (int i = 0; i < kBands; ++i) SetBandFromSlider(i);
  SetMasterFromSlider();
}

void CEq::OnVScroll(int code, int position, QWidget* control) {
  int band = -1;
  for (int i = 0; i < kBands; ++i)
    if (control == m_bandSliders[i]) band = i;
  // Sliders that are not part of the equaliser go to the base class before the throttle is asked,
  // so they use up none of its intervals. The eleven equaliser sliders share one throttle.
  if (band < 0 && control != m_master) {
    CFilterDialog::OnVScroll(code, position, control);
    return;
  }
  if (!m_throttle.Accept(code, m_clock ? m_clock() : platform::GetTickCount())) return;
  if (band >= 0)
    SetBandFromSlider(band);
  else
    SetMasterFromSlider();
}

void CEq::RunFilter() {
  if (g_Busy) {
    // A second request during a run or preview stops it.
    RunFilterThroughFrame(kFilterType, this, m_bPreview, -1);
    return;
  }
  // A failed exchange ends the request here, before the gains, the LED or the filter are touched.
  if (!UpdateData(true)) return;
  // The throttle may have dropped the latest moves, so the sliders are read again. A run therefore
  // uses whole positions: a gain of 0.33 loaded from a preset sits at 41 and runs as 0.36.
  for (int i = 0; i < kBands; ++i) m_gain[i] = eqlaw::BandGainOfPosition(m_bandSliders[i]->GetPos());
  // This also sends the band gains just read, so it must come after the loop.
  SetMasterFromSlider();
  m_bClipSeen = false;
  m_pLed->SetLit(false);
  RunFilterThroughFrame(kFilterType, this, m_bPreview, -1);
}

void CEq::UpdateClipLed() {
  const ClipLedAction a = ClipLedPolicy(m_bPreview != 0, g_Clipped != 0, m_bClipSeen);
  // The policy was worked out from the flag beforehand, so clearing it here loses nothing, and the
  // next clipped block can set it again.
  if (a.clearFlag) g_Clipped = 0;
  if (a.flashMs > 0) {
    m_pLed->Flash(a.flashMs);
  } else if (a.latch) {
    m_bClipSeen = true;
    m_pLed->SetLit(true);
  }
}

// ---------------------------------------------------------------- CEq20Dlg, CEq30Dlg

const CBandEqDlg::BandIds CEq20Dlg::kBandIds[20] = {
    {1206, 1633, "22"},  {1208, 1638, "31"},   {3533, 1694, "42"},  {3532, 1699, "63"},   {3531, 1643, "88"},
    {3530, 1646, "125"}, {3529, 1648, "177"},  {3528, 1650, "250"}, {3527, 1652, "350"},  {3526, 1654, "500"},
    {3525, 1657, "710"}, {3524, 1660, "1K"},   {3523, 1663, "1.4K"}, {3522, 1665, "2K"},  {3521, 1672, "2.8K"},
    {3520, 1675, "4K"},  {3519, 1679, "5.6K"}, {3518, 1681, "8K"},  {3517, 1684, "11K"},  {1224, 1687, "16K"},
};

// Row order is band order: the index of a row is also the index into the values, edits and
// sliders, so moving a row changes which filter band it drives. The first twenty id pairs are
// those of the 20-band table, though their labels differ.
const CBandEqDlg::BandIds CEq30Dlg::kBandIds[30] = {
    {1206, 1633, "25"},   {1208, 1638, "31"},   {3533, 1694, "40"},   {3532, 1699, "50"},   {3531, 1643, "62"},
    {3530, 1646, "80"},   {3529, 1648, "100"},  {3528, 1650, "125"},  {3527, 1652, "160"},  {3526, 1654, "200"},
    {3525, 1657, "250"},  {3524, 1660, "320"},  {3523, 1663, "400"},  {3522, 1665, "500"},  {3521, 1672, "640"},
    {3520, 1675, "800"},  {3519, 1679, "1K"},   {3518, 1681, "1.3K"}, {3517, 1684, "1.6K"}, {1224, 1687, "2K"},
    {3534, 1655, "2.5K"}, {3536, 1659, "3.1K"}, {3538, 1662, "4K"},   {3540, 1664, "5K"},   {3542, 1671, "6.3K"},
    {3543, 1674, "8K"},   {3545, 1678, "10K"},  {3546, 1680, "13K"},  {3547, 1683, "16K"},  {1207, 1686, "20K"},
};

CEq20Dlg::CEq20Dlg() : CBandEqDlg(kTemplateId, "20 Band Graphic EQ", kFilterType, kBandIds, 20, 10) {}
CEq30Dlg::CEq30Dlg() : CBandEqDlg(kTemplateId, "30 Band Graphic EQ", kFilterType, kBandIds, 30, 10) {}

CBandEqDlg::CBandEqDlg(unsigned templateId, const char* caption, int filterType, const BandIds* bands, int count,
                       int perRow)
    : CGraphicEqDialog(templateId), m_bands(bands, bands + count), m_values(count + 1, 0.0) {
  m_nFilterType = filterType;
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddPresetBox());

  // The bands in rows (so that thirty fit a small screen), the master at the right.
  auto* body = new QHBoxLayout;
  auto* rows = new QVBoxLayout;
  rows->setSpacing(2);
  QGridLayout* grid = nullptr;
  for (int i = 0; i < count; ++i) {
    const int column = i % perRow;
    // Each row of bands gets its own grid and its own pair of scale labels. The labels stay blank
    // until BindSpans knows the span.
    if (column == 0) {
      grid = new QGridLayout;
      grid->setHorizontalSpacing(2);
      grid->setVerticalSpacing(0);
      auto* scale = new QVBoxLayout;
      auto* top = new QLabel(this);
      auto* bottom = new QLabel(this);
      scale->addWidget(top, 0, Qt::AlignTop);
      scale->addStretch(1);
      scale->addWidget(bottom, 0, Qt::AlignBottom);
      m_scaleLabels.emplace_back(top, bottom);
      grid->addLayout(scale, 1, 0);
      rows->addLayout(grid);
    }
    ui::CSliderCtrl* slider = AddSlider(bands[i].slider, Qt::Vertical);
    ui::CNumEdit* edit = AddNumEdit(bands[i].edit);
    // Division rounded up: 20 bands at 10 per row make 2 rows of sliders at least 110 high, and 30
    // make 3 rows of at least 70.
    const int rowCount = (count + perRow - 1) / perRow;
    slider->setMinimumHeight(rowCount == 1 ? 160 : rowCount == 2 ? 110 : 70);
    grid->addWidget(new QLabel(bands[i].label, this), 0, column + 1, Qt::AlignHCenter);
    grid->addWidget(slider, 1, column + 1, Qt::AlignHCenter);
    grid->addWidget(edit, 2, column + 1, Qt::AlignHCenter);
    m_sliders.push_back(slider);
    m_edits.push_back(edit);
  }
  body->addLayout(rows, 1);
  auto* master = new QVBoxLayout;
  master->addWidget(AddStatic(ui::IDC_STATIC, "Gain"), 0, Qt::AlignHCenter);
  m_masterSlider = AddSlider(kMasterSliderId, Qt::Vertical);
  m_masterSlider->setMinimumHeight(160);
  master->addWidget(m_masterSlider, 1, Qt::AlignHCenter);
  m_masterEdit = AddNumEdit(kMasterEditId);
  master->addWidget(m_masterEdit, 0, Qt::AlignHCenter);
  body->addLayout(master);
  layout->addLayout(body);

  m_pLed = AddEqButtonRow(layout, kResetId, kLedId, [this] { OnResetLevels(); });
}

bool CBandEqDlg::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  FillPresetCombo();
  // The stored spans start at 0, so this first call always binds, and the edits work even when
  // there is no filter. FilterToDialog may then widen the spans.
  BindSpans(kBandSpan, kMasterSpan);
  FilterToDialog();
  return true;
}

namespace {
// The span a set of values needs: the standard one when they fit, else one wide enough for the
// largest, in whole steps of 6 dB, up to the filter's limit of 100 dB.
int SpanFor(const double* values, int count, int standard) {
  constexpr int kStep = 60, kLimit = 1000;
  double largest = 0;
  for (int i = 0; i < count; ++i) largest = std::max(largest, std::fabs(values[i]));
  // Values in tenths of a dB: 120 still fits the standard 120, 130 rounds up to 180, 540 stays
  // 540, and 1010 would give 1020 but stops at 1000.
  if (largest <= standard) return standard;
  return std::min(kLimit, static_cast<int>(std::ceil(largest / kStep)) * kStep);
}
}  // namespace

void CBandEqDlg::BindSpans(int bandSpan, int masterSpan) {
  // Rebinding happens only on a change, and bands and master are compared separately, so a wide
  // master leaves the band scales as they are.
  if (bandSpan != m_nBandSpan) {
    m_nBandSpan = bandSpan;
    for (size_t i = 0; i < m_edits.size(); ++i) m_edits[i]->BindSlider(m_sliders[i], false, bandSpan, -bandSpan, 0, 10);
    const QString dB = QString::number(bandSpan / 10.0, 'g', 4) + "dB";
    for (auto& [top, bottom] : m_scaleLabels) {
      top->setText("+" + dB);
      bottom->setText("-" + dB);
    }
  }
  if (masterSpan != m_nMasterSpan) {
    m_nMasterSpan = masterSpan;
    m_masterEdit->BindSlider(m_masterSlider, false, masterSpan, -masterSpan, 0, 10);
  }
}


void CBandEqDlg::DialogToFilter() {
  const int n = Bands();
  // An edit still showing the value it was given keeps that value's fraction of a tenth (a
  // preset's exact gain); one the user changed gives what it shows.
  auto take = [](double& value, int shown) {
    // The cast must match the one FilterToDialog uses to fill the edits. A stored 34.7 is shown as
    // 34 and stays 34.7, whereas 35 in the edit replaces it with 35.
    if (shown != static_cast<int>(value)) value = shown;
  };
  for (int i = 0; i < n; ++i) take(m_values[i], m_edits[i]->GetValue());
  take(m_values[n], m_masterEdit->GetValue());
  if (m_pFilter) m_pFilter->SetCurve(m_values.data(), nullptr, nullptr, nullptr, n + 1);
}

void CBandEqDlg::FilterToDialog() {
  if (!m_pFilter) return;
  m_pFilter->GetCurve(m_values.data(), nullptr, nullptr, nullptr, nullptr);
  m_bypass = m_pFilter->m_bBypass != 0;
  const int n = Bands();
  // Values beyond the standard travel (the noise-colour presets reach +-54 dB) widen the sliders,
  // so that every value is shown and handed back as it is.
  BindSpans(SpanFor(m_values.data(), n, kBandSpan), SpanFor(&m_values[n], 1, kMasterSpan));
  // The spans were bound just above, so each value falls within its slider's travel when it is
  // set.
  for (int i = 0; i < n; ++i) m_edits[i]->SetValue(static_cast<int>(m_values[i]));
  m_masterEdit->SetValue(static_cast<int>(m_values[n]));
  UpdateData(false);
  // For another kind of filter the cast gives null and the note stays as it was.
  if (const auto* eq = dynamic_cast<const CCascadeEqFilter*>(m_pFilter)) {
    const int rate = FilterDialogAudioFormat().sampleRate;
    std::vector<double> unheld;
    for (int i = 0; i < eq->Bands(); ++i)
      if (!eq->HoldsBand(i, rate)) unheld.push_back(eq->Centre(i));
    ShowUnheldBands(rate, unheld);
  }
}

void CBandEqDlg::RunFilter() {
  if (g_Busy) {
    RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
    return;
  }
  // The edits are read once more before the run, so that a number typed in reaches the filter too.
  DialogToFilter();
  m_pLed->SetLit(false);
  RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
}

void CBandEqDlg::OnResetLevels() {
  // Clearing the stored values has to come before DialogToFilter: a band at 0.4 is shown as 0, and
  // the comparison there would take it as unchanged and keep the 0.4.
  std::fill(m_values.begin(), m_values.end(), 0.0);
  BindSpans(kBandSpan, kMasterSpan);
  for (ui::CNumEdit* e : m_edits) e->SetValue(0);
  m_masterEdit->SetValue(0);
  DialogToFilter();
}

void CBandEqDlg::ShowClipping() { m_pLed->Flash(1000); }

void CBandEqDlg::OnVScroll(int code, int position, QWidget* control) {
  // Sliders and edits were added in step, so a slider's index finds its edit. The edit turns the
  // scroll into a value first, and DialogToFilter then reads the edits.
  const auto it = std::find(m_sliders.begin(), m_sliders.end(), control);
  if (it != m_sliders.end())
    m_edits[it - m_sliders.begin()]->OnSliderScroll(code, position);
  else if (control == m_masterSlider)
    m_masterEdit->OnSliderScroll(code, position);
  else
    ui::CDialogEx::OnVScroll(code, position, control);
  DialogToFilter();
}

// ---------------------------------------------------------------- level bars

BarSpan PhonoBarSpan(int left, int right, double level) {
  const int half = (right - left) / 2;
  const int centre = left + half;
  // With left 10 and right 210 the centre is 110: a level of 0.5 gives 111 to 160, and -0.5 gives
  // 60 to 110. Starting one pixel past the centre keeps the centre line visible. Level 0 gives 111
  // to 110, a span that ends before it starts, and the clamps below hold levels beyond 1 inside
  // the box.
  const int end = centre + static_cast<int>(half * level);
  BarSpan s = end < centre ? BarSpan{end, centre} : BarSpan{centre + 1, end};
  s.from = std::clamp(s.from, left, right);
  s.to = std::clamp(s.to, left, right);
  return s;
}

BarSpan DynaBassBarSpan(int left, int right, double level, bool compander) {
  BarSpan s;
  if (!compander) {
    // From 0 to 200, a level of 4 fills 100 pixels and 8 fills the bar.
    s = {left, left + static_cast<int>((right - left) * level * 0.125)};
  } else {
    const int half = (right - left) / 2;
    const int centre = left + half;
    // From 0 to 200, a level of 0.5 spans 50 to 100 and a level of 5 spans 100 to 150. The bar
    // changes sides at 1: just below it the left half is almost full, and at 1 a tenth of the
    // right half is lit.
    if (level < 1)
      s = {centre - static_cast<int>(level * half), centre};
    else
      s = {centre, centre + static_cast<int>(level * (right - centre) / 10)};
  }
  s.from = std::clamp(s.from, left, right);
  s.to = std::clamp(s.to, left, right);
  return s;
}

std::vector<std::pair<std::string, int>> DynaBassScale(int left, int right, bool compander) {
  if (compander) return {{"-20.0", left}, {"0.0", left + (right - left) / 2}, {"+20.0", right}};
  std::vector<std::pair<std::string, int>> labels;
  // Labels are laid from the right edge leftwards in whole pixels, so a remainder of the division
  // stays at the left: a width of 203 puts the last label 3 pixels in.
  const int step = (right - left) / 5;
  int x = right;
  for (int k = 0; k <= 5; ++k, x -= step) {
    char text[16];
    // The 0.01 keeps the logarithm finite at k = 0. From right to left the texts read 40, 14, 8,
    // 4, 2 and 0, with the sign dropped and single digits padded by a space that painting trims.
    std::snprintf(text, sizeof text, "%2.0f", std::fabs(20 * std::log10(0.01 + 0.2 * k)));
    labels.emplace_back(text, x);
  }
  return labels;
}

CLevelBar::CLevelBar(QColor colour, int inset, bool centreLine, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_inset(inset), m_centreLine(centreLine) {
}

// With a scale, 22 pixels go to the box, the text line starts right below it, and 2 pixels are
// left over.
QSize CLevelBar::sizeHint() const { return {220, m_scale ? 24 + fontMetrics().height() : 22}; }

QRect CLevelBar::Box() const { return m_scale ? QRect(0, 0, width(), 22) : rect(); }

QRect CLevelBar::Inner() const { return Box().adjusted(m_inset, m_inset, -m_inset, -m_inset); }

void CLevelBar::SetScale(ScaleMaker scale) {
  m_scale = std::move(scale);
  // The size hint depends on whether a scale is set, so the layout has to ask for it again.
  updateGeometry();
  update();
}

std::vector<std::pair<std::string, int>> CLevelBar::Scale() const {
  if (!m_scale) return {};
  const QRect inner = Inner();
  // The right edge passed is exclusive, as in the bar span functions; QRect::right() would be one
  // pixel short.
  return m_scale(inner.left(), inner.left() + inner.width());
}

void CLevelBar::SetSpan(BarSpan span) {
  // The span is stored in widget pixels, so it fits only the inner rectangle it was worked out
  // from.
  m_span = span;
  update();
}

void CLevelBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect box = Box();
  // The fill reaches one pixel beyond the inner rectangle on each side, which leaves a black rim
  // around a full bar.
  p.fillRect(box.adjusted(m_inset - 1, m_inset - 1, -(m_inset - 1), -(m_inset - 1)), Qt::black);
  if (m_scale) {
    p.setPen(palette().color(QPalette::WindowText));
    const int h = p.fontMetrics().height();
    for (const auto& [text, x] : Scale()) {
      const QString t = QString::fromStdString(text).trimmed();
      const int w = p.fontMetrics().horizontalAdvance(t);
      // Labels are centred on x but kept inside the widget: in a width of 220, a 30-pixel text at
      // 218 starts at 190. The inner max keeps the upper limit from dropping below 0 when the text
      // is wider than the widget, which std::clamp requires.
      const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
      p.drawText(QRect(left, box.bottom() + 1, w, h), Qt::AlignCenter, t);
    }
  }
  const QRect inner = Inner();
  if (m_centreLine) {
    const int centre = inner.left() + inner.width() / 2;
    p.setPen(Qt::white);
    p.drawLine(centre, inner.top(), centre, inner.bottom());
  }
  // An empty span must be skipped, since its width can be negative.
  if (!m_span.Empty()) {
    const QRect bar(m_span.from, inner.top(), m_span.to - m_span.from, inner.height());
    p.fillRect(bar, m_colour);
    if (m_centreLine) {
      p.setPen(Qt::black);
      p.setBrush(Qt::NoBrush);
      // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the outline
      // is shrunk to stay on the bar.
      p.drawRect(bar.adjusted(0, 0, -1, -1));
    }
  }
}

// ---------------------------------------------------------------- registration

void RegisterEqualizerFilterDialogs() {
  // The types here must agree with kEqualizerDialogTypes in the header, so a new dialog needs an
  // entry in both. Being static, the table outlives the call.
  static const FilterDialogRegistration table[] = {
      {CEq::kFilterType, MakeFilterDialog<CEq>},
      {CEq20Dlg::kFilterType, MakeFilterDialog<CEq20Dlg>},
      {CEq30Dlg::kFilterType, MakeFilterDialog<CEq30Dlg>},
      {CParametric::kFilterType, MakeFilterDialog<CParametric>},
      {CPhonoPreampDlg::kFilterType, MakeFilterDialog<CPhonoPreampDlg>},
      {CMaxBass::kFilterType, MakeFilterDialog<CMaxBass>},
      {CPolynomial::kFilterType, MakeFilterDialog<CPolynomial>},
  };
  RegisterFilterDialogTable(table);
}
