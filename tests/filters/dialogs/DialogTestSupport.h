#pragma once
// What the filter-dialog tests share: one QApplication (offscreen), a test filter that reports its
// levels every block, a test dialog of a few lines on CFilterDialog (two numeric parameters with
// sliders, the standard controls), registered for type 13, and a fixture with its own preset root
// and profile that closes every dialog it opened.
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/FilterTypes.h"
#include "platform/Globals.h"
#include "support/FrameworkTestUtil.h"
#include "support/TestFilters.h"
#include "ui/NumEdit.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"

namespace vxtest {

inline QApplication* EnsureApp() {
  static int argc = 1;
  static char name[] = "test_filters_dialogs";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

// Type 13's stand-in: out = in * p0 / p1, and the block's peak posted as the levels.
class CReportingGainFilter : public CGainFilter {
 public:
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    int32_t peak = 0;
    for (int32_t* p = in->m_pReadPtr; p < in->m_pEndPtr; ++p) peak = std::max(peak, std::abs(*p));
    PostLevels(peak / 8388607.0, peak / 8388607.0);
    return CGainFilter::Process(in, out);
  }
  using CVxFilter::PostBandLevels;
  using CVxFilter::PostLevels;
};

inline constexpr unsigned kGainEdit = 2002, kGainSlider = 2001, kDivisorEdit = 2004, kDivisorSlider = 2003;

// A derived dialog is its controls and their mapping onto p0..p10; the base does the rest.
class CTestGainDialog : public CFilterDialog {
 public:
  CTestGainDialog() : CFilterDialog(123) {
    m_nFilterType = 13;
    setWindowTitle("Gain");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddPresetBox());
    auto* grid = new QGridLayout(AddGroupBox(ui::IDC_STATIC, "Parameters"));
    m_gainSlider = AddSlider(kGainSlider, Qt::Vertical);
    m_gain = AddNumEdit(kGainEdit);
    m_divisorSlider = AddSlider(kDivisorSlider, Qt::Vertical);
    m_divisor = AddNumEdit(kDivisorEdit);
    grid->addWidget(AddStatic(ui::IDC_STATIC, "Gain"), 0, 0, Qt::AlignHCenter);
    grid->addWidget(AddStatic(ui::IDC_STATIC, "Divisor"), 0, 1, Qt::AlignHCenter);
    grid->addWidget(m_gainSlider, 1, 0, Qt::AlignHCenter);
    grid->addWidget(m_divisorSlider, 1, 1, Qt::AlignHCenter);
    grid->addWidget(m_gain, 2, 0, Qt::AlignHCenter);
    grid->addWidget(m_divisor, 2, 1, Qt::AlignHCenter);
    m_gainSlider->setMinimumHeight(140);
    m_divisorSlider->setMinimumHeight(140);
    m_gain->setFixedWidth(72);
    m_divisor->setFixedWidth(72);
    layout->addWidget(grid->parentWidget());
    layout->addLayout(AddRunButtons());
  }

  bool OnInitDialog() override {
    CFilterDialog::OnInitDialog();
    FillPresetCombo();
    m_gain->BindSlider(m_gainSlider, false, 100, 0, 1, 1);
    m_divisor->BindSlider(m_divisorSlider, false, 100, 1, 1, 1);
    FilterToDialog();
    return true;
  }
  void DialogToFilter() override { SetFilterParams(m_gain->GetValue(), m_divisor->GetValue(), 0, 0, 0, 0, 0, 0, 0, 0, 0); }
  void FilterToDialog() override {
    if (!m_pFilter) return;
    m_gain->SetValue(m_pFilter->m_nParam[0]);
    m_divisor->SetValue(m_pFilter->m_nParam[1]);
    CheckDlgButton(IDC_BYPASS_ID, m_pFilter->m_bBypass != 0);
  }
  void RunFilter() override { RunSequence(); }
  void Preview() override { PreviewSequence(); }
  void SetupForCommand(unsigned command) override { setupCommand = command; }
  void OnFilterLevels(const FilterLevelRecord& record) override { levels.push_back(record); }
  void OnFilterBandLevels(const double* band) override { bandLevels.push_back(band[0]); }

  ui::CNumEdit* GainEdit() const { return m_gain; }
  ui::CSliderCtrl* GainSlider() const { return m_gainSlider; }
  using CFilterDialog::m_pFilter;
  using CFilterDialog::UseSkin;

  unsigned setupCommand = 0;
  std::vector<FilterLevelRecord> levels;
  std::vector<double> bandLevels;

 private:
  ui::CNumEdit* m_gain = nullptr;
  ui::CNumEdit* m_divisor = nullptr;
  ui::CSliderCtrl* m_gainSlider = nullptr;
  ui::CSliderCtrl* m_divisorSlider = nullptr;
};

class DialogTest : public PresetTest {
 protected:
  void SetUp() override {
    EnsureApp();
    PresetTest::SetUp();
    ui::UninstallQtPlatform();
    m_saved = GetGlobals();
    GetGlobals().DefaultColors = 1;
    GetGlobals().RecallLastPreset = 0;
    GetGlobals().AutoSaveDefaultPreset = 1;
    RegisterFilterMaker(13, MakeFilter<CReportingGainFilter>);
    RegisterFilterMaker(2, MakeFilter<CReportingGainFilter>);
    RegisterFilterDialog(13, MakeFilterDialog<CTestGainDialog>);
    RegisterFilterDialog(2, MakeFilterDialog<CTestGainDialog>);
    InstallFilterDialogMaker();
  }
  void TearDown() override {
    g_Busy = 0;
    g_Abort = 0;
    for (int type : {13, 15, 28})
      if (CFilterDialogLink** holder = FilterDialogHolder(type); holder && *holder) delete *holder;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const std::string root = GetGlobals().PresetPath;
    GetGlobals() = m_saved;
    GetGlobals().PresetPath = root;  // PresetTest puts its own back
    PresetTest::TearDown();
  }

  // Opens type 13's dialog through the factory and the process-wide holder.
  CTestGainDialog* Open(const std::string& preset = {}) {
    EXPECT_EQ(OpenFilterDialogOfType(13, preset), 1);
    return dynamic_cast<CTestGainDialog*>(*FilterDialogHolder(13));
  }
  // Writes a preset file of the test filter ("Notch").
  void WritePreset(const std::string& name, const std::string& set) {
    std::filesystem::create_directories(Root() / "Notch");
    WriteBytes(Root() / "Notch" / (name + ".pst"), "[Notch]\r\nSet=" + set + "\r\n");
  }
  // Processes posted events and deferred deletes.
  static void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

 private:
  CVxGlobals m_saved;
};

}  // namespace vxtest
