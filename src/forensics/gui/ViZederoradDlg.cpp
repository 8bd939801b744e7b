/*
 * Guides the user from a description of a recording to a family of presets and then runs the
 * chosen one. A wizard turns two answers into a prefix, the prefix selects which presets the
 * filter lists, and loading one sets the filter's parameters, which are read back into the
 * controls. The graph shows one movable equaliser point, the curve it produces and the live
 * spectrum during a run. Frequency, gain and sample rate live in the dialog and feed both the
 * graph and the filter. Prefix and preset index are saved at each choice and restored on the next
 * start.
 */
#include "forensics/gui/ViZederoradDlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "resources/ResourceIds.h"

#include <algorithm>
#include <cmath>

#include "filters/dialogs/FilterDialogServices.h"
#include "filters/dialogs/GraphPlotView.h"
#include "filters/restoration/SpectralFilter.h"
#include "forensics/ForensicSettings.h"
#include "forensics/ViZederoradFilter.h"
#include "forensics/gui/ForensicWindowSupport.h"
#include "platform/Globals.h"
#include "ui/NumEdit.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"
#include "ui/WindowHolder.h"
#include "views/VexorView.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace forensic_gui {

namespace {

// The position in the table is the type number. It serves as the radio button's id and goes into
// the prefix, so reordering the entries would change what stored prefixes mean.
const char* const kTypes[viz::kRecordingTypes] = {"A Single Talker", "Multiple Talkers",
                                                  "Telephone or 2-way radio communications", "Background Sounds",
                                                  "Binaural Sound (2- Mic) Decoding"};
// Problems 1..7 in page order, then 0 last.
const char* const kProblems[viz::kProblems] = {"Something Else Not Listed Here",
                                               "Hissy Sibilant high frequency noise",
                                               "Low Frequency Rumbling Noise",
                                               "Muffled or Muted Sound",
                                               "Power Line Hum",
                                               "Buzz",
                                               "Steady Tones",
                                               "Variable or Swept Frequency Tones"};
}  // namespace

// ---------------------------------------------------------------- wizard

CViZ1::CViZ1(int type, QWidget* parent) : QWizardPage(parent) {
  setTitle("Recording Type");
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel("What do you want to extract from this audio recording?", this);
  question->setWordWrap(true);
  layout->addWidget(question);
  m_group = new QButtonGroup(this);
  for (int i = 0; i < viz::kRecordingTypes; ++i) {
    auto* radio = new QRadioButton(kTypes[i], this);
    // The button's id is the type number, which lets Type() return checkedId() without a lookup.
    m_group->addButton(radio, i);
    layout->addWidget(radio);
  }
  layout->addStretch(1);
  SetType(type);
  // The binaural type has no problems to ask about: Finish at once.
  connect(m_group, &QButtonGroup::idClicked, this, [this] {
    // The answer decides whether this page is the last, so the wizard is told after every click
    // and can swap its Next and Finish buttons.
    setFinalPage(isFinalPage());
    emit completeChanged();
  });
}

// checkedId() is -1 when nothing is chosen; that counts as type 0.
int CViZ1::Type() const { return std::max(0, m_group->checkedId()); }
void CViZ1::SetType(int type) {
  // A number outside the table, for example from an old setting, selects the nearest valid button
  // instead of none.
  if (QAbstractButton* b = m_group->button(std::clamp(type, 0, viz::kRecordingTypes - 1))) b->setChecked(true);
  setFinalPage(isFinalPage());
}
bool CViZ1::isFinalPage() const { return Type() == viz::kBinauralType; }
// -1 ends the wizard here; 1 is the id under which CViZWizard adds the problems page.
int CViZ1::nextId() const { return isFinalPage() ? -1 : 1; }

CViZ2::CViZ2(int problem, QWidget* parent) : QWizardPage(parent) {
  setTitle("Recording Problems");
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel("What is the best description of the problem with this recording?", this);
  question->setWordWrap(true);
  layout->addWidget(question);
  m_group = new QButtonGroup(this);
  for (int i = 1; i <= viz::kProblems; ++i) {
    // The remainder moves 0 to the end: with eight problems, i = 1 to 7 keep their number and i =
    // 8 gives 0, the entry for anything not listed.
    const int number = i % viz::kProblems;
    auto* radio = new QRadioButton(kProblems[number], this);
    m_group->addButton(radio, number);
    layout->addWidget(radio);
  }
  layout->addStretch(1);
  setFinalPage(true);
  SetProblem(problem);
}

int CViZ2::Problem() const { return std::max(0, m_group->checkedId()); }
void CViZ2::SetProblem(int problem) {
  if (QAbstractButton* b = m_group->button(std::clamp(problem, 0, viz::kProblems - 1))) b->setChecked(true);
}

CViZWizard::CViZWizard(const std::string& prefix, QWidget* parent) : QWizard(parent) {
  setWindowTitle("Step 1: Select File Type");
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage);
  // These starting values stand for whatever ParsePrefix does not set.
  int type = 0, problem = 1;
  viz::ParsePrefix(prefix, &type, &problem);
  m_page1 = new CViZ1(type, this);
  m_page2 = new CViZ2(problem, this);
  setPage(0, m_page1);
  setPage(1, m_page2);
}

std::string CViZWizard::Prefix() const {
  const int type = m_page1->Type();
  // The binaural type skips the second page, so that page's selection is not an answer and 0 is
  // used in its place.
  return viz::MakePrefix(type, type == viz::kBinauralType ? 0 : m_page2->Problem());
}

// ---------------------------------------------------------------- dialog

CViZederorad* CViZederorad::Instance() {
  // Null when the slot is empty or its follower is not this dialog.
  return dynamic_cast<CViZederorad*>(ActiveViewFollower(FollowerWindow::ViZederorad));
}

CViZederorad::CViZederorad(QWidget*) : CFilterDialog(kTemplate) {
  m_nFilterType = CViZederoradFilter::kFilterType;
  UseSkin(FilterSkin::Restoration);
  setWindowTitle("VI Zederorad");
  auto* layout = new QVBoxLayout(this);
  auto* step1 = new QHBoxLayout;
  step1->addWidget(AddStatic(3724, "Step 1: Select File Type"));
  step1->addWidget(AddButton(kFileType, "File Type"));
  QLabel* description = AddStatic(kDescription, "Type displayed Here");
  description->setMinimumWidth(260);
  step1->addWidget(description, 1);
  layout->addLayout(step1);
  auto* step2 = new QHBoxLayout;
  step2->addWidget(AddStatic(3725, "Step 2: Select Preset"));
  QGroupBox* presets = AddPresetBox(false);
  presets->setTitle("");
  step2->addWidget(presets, 1);
  layout->addLayout(step2);
  auto* middle = new QHBoxLayout;
  m_graph = new CGraphPlotWidget(this);
  RegisterControl(kGraph, m_graph);
  m_graph->setMinimumSize(480, 260);
  m_graph->SetDragEnabled(true);
  middle->addWidget(m_graph, 1);
  auto* level = new QVBoxLayout;
  level->addWidget(AddStatic(ui::IDC_STATIC, "Output Level"));
  m_outputSlider = AddSlider(kOutputSlider, Qt::Vertical);
  level->addWidget(m_outputSlider, 1, Qt::AlignHCenter);
  m_output = AddNumEdit(kOutputEdit);
  level->addWidget(m_output);
  m_led = new ui::CLed(this);
  RegisterControl(kClipLed, m_led);
  auto* clip = new QHBoxLayout;
  clip->addWidget(m_led);
  clip->addWidget(AddStatic(ui::IDC_STATIC, "Clip"));
  level->addLayout(clip);
  middle->addLayout(level);
  layout->addLayout(middle, 1);
  layout->addLayout(AddRunButtons(true));
  SetDlgItemText(platform::IDOK, "&Run Filter");
  SetDlgItemText(IDC_FILTER_PREVIEW, "&Preview");
  SetDlgItemText(IDC_BYPASS_ID, "&Bypass");
  OnCommandId(kFileType, [this] { OnFileType(); });
  OnCommandId(IDC_FILTER_PRESETS, [this] { OnPresetChosen(); }, ui::CBN_SELCHANGE);
  connect(m_graph, &CGraphPlotWidget::pointDragged, this, [this](int index) {
    // The plot is created with a single point, the equaliser's, so index 0 is the one that counts.
    if (index != 0) return;
    const CGraphPlot& plot = m_graph->Plot();
    MoveEqualiserPoint(plot.m_pX[0], plot.m_pY[0]);
  });
  connect(m_graph, &CGraphPlotWidget::pointClicked, this, [this](int index) {
    if (index != 0) return;
    const CGraphPlot& plot = m_graph->Plot();
    // Turns the level back into a linear factor: 20 dB gives 10 and 0 dB gives 1. A click takes
    // over the values without redrawing the curve, which has not moved.
    m_g = std::pow(10.0, plot.m_pY[0] / 20.0);
    m_f = plot.m_pX[0];
  });
  // Enters the dialog as the follower of the active view under its own key, which is also where
  // Instance() looks.
  ui::HoldInSlot<IActiveViewFollower>(ActiveViewFollower(FollowerWindow::ViZederorad), this, this);
}

CViZederorad::~CViZederorad() = default;

bool CViZederorad::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  m_output->BindSlider(m_outputSlider, false, 200, -200, 0, 10);
  UpdateForActiveView();
  m_f = 1000;
  m_g = 1;
  m_prefix = LoadViZederoradSettings().prefix;
  if (m_pFilter) {
    // The prefix must be in the filter before FillPresetList, which is called on the filter and
    // gets no family of its own.
    m_pFilter->m_strPrefix = m_prefix;
    m_pFilter->FillPresetList(m_pPresetCombo);
    const int index = LoadViZederoradSettings().presetIndex;
    // A stored index past the end of the list falls back to the first preset: index 6 with 4
    // presets selects 0.
    m_pPresetCombo->SetCurSel(index < m_pPresetCombo->GetCount() ? index : 0);
    if (m_pPresetCombo->GetCount() > 0) m_pFilter->LoadPreset(m_pPresetCombo->GetItemText(m_pPresetCombo->GetCurSel()));
  }
  SetDlgItemText(kDescription, viz::Description(m_prefix));
  // Comes last, so the controls show the loaded preset. It also sets up the graph again, this time
  // with the starting point of 1000 Hz at gain 1, which is 0 dB.
  FilterToDialog();
  return true;
}

// Rebuilds the whole plot, so it is needed whenever the sample rate or the number of spectrum
// points changes. The frequency axis ends at half the sample rate, and the levels run from -100 to
// 40 dB.
void CViZederorad::SetupGraph() {
  m_graph->CreatePlot(1, kGraph, kGraphDrawNone, true, false, 20, m_sampleRate / 2.0, -100, 40);
  CGraphPlot& plot = m_graph->Plot();
  plot.m_bPickByX = false;
  // The spectrum in the second trace's red, the equaliser curve in green.
  plot.m_crRefTrace = GraphRgb(0, 160, 0);
  // The lower bound keeps the logarithm away from zero; a gain of 0 is treated as 1e-9, or -180
  // dB.
  plot.SetPoint(0, m_f, 20 * std::log10(std::max(m_g, 1e-9)));
  m_spectrumX = viz::SpectrumFrequencies(m_points, m_sampleRate);
  // The spectrum starts flat on the bottom line of the graph until a run delivers levels.
  m_spectrumY.assign(m_spectrumX.size(), -100.0);
  // The plot gets bare pointers into the member vectors. Whoever resizes or replaces these vectors
  // must set the pointers again, as OnFilterLevels does.
  plot.m_pTrace2X = m_spectrumX.data();
  plot.m_pTrace2Y = m_spectrumY.data();
  plot.m_nTrace2Count = static_cast<int>(m_spectrumX.size());
  RecomputeCurve();
}

void CViZederorad::RecomputeCurve() {
  const GraphCurve curve = viz::EqualiserCurve(m_points, m_sampleRate, m_f, m_g, m_b);
  m_curveX = curve.x;
  m_curveY = curve.y;
  // The curve is kept in members and not in the local result, so the data passed here lives on
  // after this method returns.
  m_graph->Plot().SetReferenceTrace(static_cast<int>(m_curveX.size()), m_curveX.data(), m_curveY.data());
  m_graph->update();
}

void CViZederorad::UpdateForActiveView() {
  int rate = 44100;
  // The active view's source pane decides the rate, and a rate of 1 or less counts as not set.
  // Next comes the buffer being played, and 44100 is the last resort.
  if (CVexorView* view = ActiveWaveView(); view && view->SourcePane.SampleRate > 1)
    rate = view->SourcePane.SampleRate;
  else if (ITransport* transport = TransportInstance(); transport && transport->GetPlayBuffer())
    rate = transport->GetPlayBuffer()->GetSampleRate();
  m_sampleRate = rate;
  SetupGraph();
}

void CViZederorad::MoveEqualiserPoint(double x, double y) {
  m_g = std::pow(10.0, y / 20.0);
  m_f = viz::LimitEqualiserFrequency(x, m_sampleRate);
  CGraphPlot& plot = m_graph->Plot();
  // Writes the limited frequency back, so a point dragged too far returns to the permitted range.
  // The level needs no such step, because the gain was taken from it unchanged.
  plot.m_pX[0] = m_f;
  RecomputeCurve();
  // Sends the new point to the filter at once, so a drag does not wait for the next run.
  DialogToFilter();
}

void CViZederorad::FilterToDialog() {
  if (!m_pFilter) return;
  const int* p = m_pFilter->m_nParam;
  // Any value other than 0 counts as 1.
  m_stageChoice = p[0] == 0 ? 0 : 1;
  m_output->SetValue(std::clamp(p[1], -200, 200));
  // Must be settled before SetupGraph, which sizes the spectrum vectors by this number.
  m_points = viz::ClampSpectrumPoints(p[2]);
  CheckDlgButton(IDC_BYPASS_ID, m_pFilter->m_bBypass != 0);
  SetupGraph();
}

void CViZederorad::DialogToFilter() {
  int p[11];
  // The first three values are the stage choice, the output level and the number of spectrum
  // points, in the order in which FilterToDialog reads them back.
  viz::ParamsFromControls(m_stageChoice, m_output->GetValue(), m_points, m_f, m_g, m_b, p);
  SetFilterParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
}

void CViZederorad::RunFilter() {
  // Input that fails the exchange stops the run before the filter or a control is changed.
  if (!UpdateData(true)) return;
  DialogToFilter();
  // The file type stays locked during the run, because changing it would load another preset into
  // the filter that is working.
  EnableDlgItem(kFileType, false);
  if (m_pFilter) m_pFilter->SetBypass(IsBypassChecked() ? 1 : 0);
  m_led->SetLit(false);
  RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
  // The user may have closed the dialog during the run, so the button is touched just when the
  // window still exists.
  if (IsWindowAlive()) EnableDlgItem(kFileType, true);
}

void CViZederorad::OnFilterLevels(const FilterLevelRecord& record) {
  if (!IsWindowAlive()) return;
  if (record.clipped) {
    // In a preview the lamp flashes for a second per clip. In a real run it stays lit, so the user
    // still sees afterwards that clipping took place; the next RunFilter puts it out.
    if (m_bPreview)
      m_led->Flash(1000);
    else
      m_led->SetLit(true);
  }
  const auto now = std::chrono::steady_clock::now();
  // Limits how often the spectrum is redrawn, however fast records arrive. Clipping is handled
  // above this return, so a clip between two redraws is not missed.
  if (now < m_nextSpectrum) return;
  m_nextSpectrum = now + std::chrono::milliseconds(kSpectrumRedrawMs);
  auto* filter = dynamic_cast<CViZederoradFilter*>(m_pFilter);
  if (!filter) return;
  std::vector<double> values(static_cast<size_t>(m_points), 0.0);
  filter->SpectralStage().GetSpectrum(m_points, values.data());
  m_spectrumY.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) m_spectrumY[i] = viz::SpectrumDb(values[i]);
  // resize() may have moved the data, so the plot's pointer is set again before the repaint.
  m_graph->Plot().m_pTrace2Y = m_spectrumY.data();
  m_graph->update();
}

void CViZederorad::OnFileType() {
  CViZWizard wizard(m_prefix, this);
  // Leaving the wizard without finishing keeps the present prefix and preset.
  if (wizard.exec() != QDialog::Accepted) return;
  ApplyPrefix(wizard.Prefix());
}

void CViZederorad::FillFamily() {
  if (!m_pFilter) return;
  // Prefix first, then the list, for the same reason as in OnInitDialog.
  m_pFilter->m_strPrefix = m_prefix;
  m_pFilter->FillPresetList(m_pPresetCombo);
}

void CViZederorad::ApplyPrefix(const std::string& prefix) {
  m_prefix = prefix;
  SetDlgItemText(kDescription, viz::Description(m_prefix));
  if (m_pFilter) {
    FillFamily();
    // A family without presets leaves the filter's parameters as they were.
    if (m_pPresetCombo->GetCount() > 0) {
      m_pPresetCombo->SetCurSel(0);
      m_pFilter->LoadPreset(m_pPresetCombo->GetItemText(0));
    }
    FilterToDialog();
  }
  // A new family starts at its first preset, so index 0 is stored with the prefix; an index from
  // the former family would point to an unrelated entry.
  SaveViZederoradSettings({m_prefix, 0});
}

void CViZederorad::OnPresetChosen() {
  // A negative index means that nothing is selected, so there is no preset name to load.
  if (!m_pFilter || m_pPresetCombo->GetCurSel() < 0) return;
  m_pFilter->LoadPreset(m_pPresetCombo->GetItemText(m_pPresetCombo->GetCurSel()));
  FilterToDialog();
  // Stores the index together with its prefix, since the index has a meaning just within that
  // family's list.
  SaveViZederoradSettings({m_prefix, m_pPresetCombo->GetCurSel()});
}

void CViZederorad::OnClose() { CFilterDialog::OnClose(); }

void CViZederorad::PostNcDestroy() { CFilterDialog::PostNcDestroy(); }

}  // namespace forensic_gui
