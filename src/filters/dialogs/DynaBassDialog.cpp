#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "filters/dialogs/EqualizerDialogs.h"
#include "ui/NumEdit.h"
#include "ui/SmallControls.h"

namespace {

constexpr unsigned kThresholdEdit = 1360, kDepthEdit = 1355;

const FilterDialogDescriptor& DynaBassDescriptor() {
  static const FilterDialogDescriptor d = [] {
    // Opened from template 1967; the constructor names the dynamics processor's template, which
    // is therefore the help context.
    FilterDialogDescriptor x{CMaxBass::kHelpContextId, "Dyna-Bass", CMaxBass::kFilterType, FilterSkin::Effects};
    x.numerics = {
        {kThresholdEdit, 1352, ui::IDC_STATIC, "Threshold", -600, 0, 10, -200, false, 0, Qt::Vertical, -500, -70},
        {kDepthEdit, 1353, ui::IDC_STATIC, "Depth", 10, 400, 100, 150, true, 2, Qt::Vertical, 30, 200},
        {1356, 1346, ui::IDC_STATIC, "Response (ms)", 50, 1000, 10, 500, true, 3, Qt::Vertical, 100, 600},
        {1361, 1351, ui::IDC_STATIC, "Frequency (Hz)", 50, 250, 1, 1, false, 10, Qt::Vertical, 100, 200},
        {1358, 1354, ui::IDC_STATIC, "Output Level (dB)", -300, 60, 10, 0, false, 4, Qt::Vertical, -150, 0},
    };
    x.checks = {{4065, "Stout Bass", 6}, {CMaxBass::kCompanderId, "Compander Mode", 5}};
    x.constants = {{7, 0}, {8, 100}, {9, 1}};
    return x;
  }();
  return d;
}

}  // namespace

CMaxBass::CMaxBass() : CDescriptorDialog(DynaBassDescriptor()) {
  ExtrasLayout()->addWidget(AddStatic(ui::IDC_STATIC, "Enhancement Level"));
  auto* row = new QHBoxLayout;
  m_pBar = new CLevelBar(QColor(255, 0, 0), 3, false, this);
  RegisterControl(kBarId, m_pBar);
  row->addWidget(m_pBar, 1);
  m_pLed = new ui::CLed(this);
  RegisterControl(kLedId, m_pLed);
  row->addWidget(m_pLed, 0, Qt::AlignTop);
  row->addWidget(new QLabel("Clip", this), 0, Qt::AlignTop);
  ExtrasLayout()->addLayout(row);
  if (auto* run = GetDlgItemAs<QPushButton>(platform::IDOK)) run->setText("&Run Effect");
  m_pBar->SetScale([](int left, int right) { return DynaBassScale(left, right, false); });
}

bool CMaxBass::Compander() const { return IsDlgButtonChecked(kCompanderId); }

void CMaxBass::DialogToFilter() {
  if (!m_pFilter || !UpdateData(true)) return;
  int p[11];
  ParamsFromControls(p);
  // p1 carries the response once more, ten times over.
  p[1] = 10 * p[3];
  SetFilterParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  UpdateSliderRanges();
}

void CMaxBass::FilterToDialog() {
  if (!m_pFilter) return;
  CDescriptorDialog::FilterToDialog();
  UpdateSliderRanges();
}

void CMaxBass::UpdateSliderRanges() {
  const bool compander = Compander();
  if (ui::CNumEdit* depth = NumEdit(kDepthEdit)) depth->ShowSliderRange(compander ? 25 : 30, compander ? 175 : 200);
  if (ui::CNumEdit* threshold = NumEdit(kThresholdEdit))
    threshold->ShowSliderRange(compander ? -400 : -500, compander ? -75 : -70);
  m_pBar->SetScale([compander](int left, int right) { return DynaBassScale(left, right, compander); });
}

std::vector<std::string> CMaxBass::ScaleTexts() const {
  std::vector<std::string> texts;
  for (const auto& [text, x] : m_pBar->Scale()) texts.push_back(text);
  return texts;
}

void CMaxBass::OnFilterLevels(const FilterLevelRecord& record) {
  DrawLevelBar(record.clipped, record.level[0], record.level[1]);
}

void CMaxBass::DrawLevelBar(int clipped, double companderLevel, double level) {
  const bool compander = Compander();
  const QRect inner = m_pBar->Inner();
  m_pBar->SetSpan(
      DynaBassBarSpan(inner.left(), inner.left() + inner.width(), compander ? companderLevel : level, compander));
  if (clipped) m_pLed->Flash(1000);
}
