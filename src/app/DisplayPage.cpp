/*
 * Shows the display preferences in a form and stores them when the user applies it. The
 * constructor fills the controls from the settings record that GetGlobals returns and copies five
 * colours into members of the page. Colour picks change only those copies, and the button icons
 * and the swatch are redrawn from them. OnApply then carries controls and copies into the record
 * and the profile, so a page that is closed without it leaves both as they were.
 */
#include "app/DisplayPage.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "platform/Profile.h"
#include "ui/DialogPosition.h"

namespace app {

namespace {

constexpr const char* kMain = settings::kMainSection;
constexpr int kBytesPerMb = 1000000;
constexpr int kMaxDisplayLimitMb = 5000;
constexpr double kMinFontPoints = 2.0;
constexpr double kMaxFontPoints = 500.0;
constexpr int kThemedButtons = 2;

// A COLORREF holds red in its lowest byte, then green, then blue: 0x000080FF gives red 255, green
// 128, blue 0. Swapping the shifts would exchange red and blue in every icon and in the swatch.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
COLORREF FromQColor(const QColor& c) { return settings::Rgb(c.red(), c.green(), c.blue()); }

// Any non-zero value ticks the box, while Flag gives back only 0 or 1. A stored 5 therefore shows
// as ticked and is written as 1 by the next Apply.
QCheckBox* Check(const char* text, int value, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setChecked(value != 0);
  return box;
}

int Flag(const QAbstractButton* b) { return b->isChecked() ? 1 : 0; }

// The colour kept as its three byte values ("BkColorR", "BkColorG", "BkColorB").
void WriteColourBytes(const char* name, COLORREF c) {
  // The three numbers are written as decimal text. For 0x00FF8000 the entries are R "0", G "128"
  // and B "255".
  const std::string base(name);
  platform::WriteProfileString(kMain, base + "R", std::to_string(c & 0xFF));
  platform::WriteProfileString(kMain, base + "G", std::to_string((c >> 8) & 0xFF));
  platform::WriteProfileString(kMain, base + "B", std::to_string((c >> 16) & 0xFF));
}

}  // namespace

// Returns a reference to the one shared picker, built on the first call with the Qt dialog as its
// default. Assigning to the reference replaces the picker for every later call, which is how a
// caller can answer without a dialog.
ColourPicker& ColourPickerSource() {
  static ColourPicker picker = [](COLORREF current, QWidget* parent) -> std::optional<COLORREF> {
    const QColor chosen = QColorDialog::getColor(ToQColor(current), parent);
    // QColorDialog reports Cancel as an invalid colour. It must be caught here, since converting
    // it would hand back a colour the user never chose.
    if (!chosen.isValid()) return std::nullopt;
    return FromQColor(chosen);
  };
  return picker;
}

// Keeps the three pointers and reads through them at each paint, so the colours must outlive the
// painting. A changed colour needs only update(), with no setter.
CColourSwatch::CColourSwatch(const COLORREF* background, const COLORREF* highlight, const COLORREF* waveform,
                             QWidget* parent)
    : QWidget(parent), m_background(background), m_highlight(highlight), m_waveform(waveform) {
  setMinimumSize(120, 36);
}

void CColourSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The two halves leave a gap of four pixels. At a width of 160, half is 80: the background
  // covers x 0 to 77 and the highlight x 82 to 159.
  const int half = width() / 2;
  const QRect back(0, 0, half - 2, height());
  const QRect high(half + 2, 0, width() - half - 2, height());
  p.fillRect(back, ToQColor(*m_background));
  p.fillRect(high, ToQColor(*m_highlight));
  // The zig-zag: top-left, bottom at a quarter, top at half, bottom at three quarters, top-right.
  p.setPen(QPen(ToQColor(*m_waveform), 1));
  // QRect's right() and bottom() are the last pixels inside the rectangle, so the line stays
  // within the highlight. With left 82 and width 78 the corners fall at x 82, 101, 121, 140 and
  // 159.
  const int l = high.left(), t = high.top(), w = high.width(), b = high.bottom();
  const QPoint points[] = {{l, t}, {l + w / 4, b}, {l + w / 2, t}, {l + 3 * w / 4, b}, {high.right(), t}};
  p.drawPolyline(points, 5);
}

// Builds the controls with their values first, then the layout, then the connections. The order
// matters at the end: ShowColours uses the five buttons and the swatch, so all of them must exist
// before it runs.
CDisplayPage::CDisplayPage(QWidget* parent) : CPreferencePage(parent) {
  const CVxGlobals& g = GetGlobals();
  setObjectName("DisplayPage");
  // Working copies: PickColour edits these, and the record keeps its own colours until OnApply.
  m_bkColor = g.BkColor;
  m_fgColor = g.FgColor;
  m_wfmColor = g.WfmColor;
  m_traceColor = g.SpecAnalWfColor;
  m_analyserBkColor = g.SpecAnalBkColor;

  m_noPeakFiles = Check("Don't use peak files for display", g.DontUsePeakFile, this);
  m_displayLimit = new QSpinBox(this);
  m_displayLimit->setRange(0, kMaxDisplayLimitMb);
  m_displayLimit->setSuffix(" MB");
  // The record counts bytes and the box whole megabytes of 1,000,000. The division drops the rest,
  // so 2,500,000 shows as 2 MB.
  m_displayLimit->setValue(std::clamp(g.DispLimit / kBytesPerMb, 0, kMaxDisplayLimitMb));
  m_syncScroll = Check("Sync mode scroll tracking", g.SyncHScroll, this);
  m_cleanDisplay = Check("Clean display (removes path name)", g.CleanDisp, this);
  m_splash = Check("Show splash screen on startup", g.ShowSplash, this);
  m_lockMarkers = Check("Lock markers\nUse Ctrl+Drag to override", g.LockMarkers ? 1 : 0, this);
  m_defaultColours = Check("Disable dialog color scheme", g.DefaultColors, this);
  m_fontSize = new QDoubleSpinBox(this);
  m_fontSize->setDecimals(1);
  m_fontSize->setRange(kMinFontPoints, kMaxFontPoints);
  m_fontSize->setSingleStep(0.5);
  m_fontSize->setSuffix(" Points");
  // The record keeps the font size in tenths of a point: 85 shows as 8.5. The spin box pulls a
  // value outside its range to the nearest end, so a stored 0 shows as 2.0, and Apply then stores
  // 20.
  m_fontSize->setValue(g.DispFontSize / 10.0);
  m_mousePixels = new QSpinBox(this);
  m_mousePixels->setRange(1, 50);
  m_mousePixels->setSuffix(" Pixels");
  m_mousePixels->setValue(std::clamp(g.MinMousePixels, 1, 50));
  m_background = new QPushButton("Back&ground", this);
  m_highlight = new QPushButton("&Highlight", this);
  m_waveform = new QPushButton("Waveform", this);
  m_analyserTrace = new QPushButton("Waveform", this);
  m_analyserBack = new QPushButton("Background", this);
  m_timeAxis = Check("Display X-Axis time scale", g.DispTimeAxis, this);
  m_timeMinutes = new QRadioButton("Minutes:Seconds ", this);
  m_timeSamples = new QRadioButton("Samples", this);
  m_ampLabels = Check("Display Y Axis amplitude scale", g.DispAmpLabels, this);
  m_ampSamples = new QRadioButton("Samples", this);
  m_ampDb = new QRadioButton("dB", this);
  m_ampPercent = new QRadioButton("Percentage", this);
  m_mouseWheelZoom = Check("Use mouse wheel for zooming", g.MouseWheelZoom, this);
  // The swatch gets the addresses of the page's copies, not of the record's colours, so it
  // previews a pick before Apply.
  m_swatch = new CColourSwatch(&m_bkColor, &m_fgColor, &m_wfmColor, this);

  // The limit applies only while peak files are not used.
  m_displayLimit->setEnabled(m_noPeakFiles->isChecked());
  // toggled is sent only when the state changes, so the starting state has to be set separately,
  // as above.
  connect(m_noPeakFiles, &QCheckBox::toggled, m_displayLimit, &QWidget::setEnabled);

  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(m_noPeakFiles);
  auto* limitRow = new QFormLayout;
  limitRow->addRow("Display Length Limit:", m_displayLimit);
  left->addLayout(limitRow);
  for (QCheckBox* box : {m_syncScroll, m_cleanDisplay, m_splash, m_lockMarkers, m_defaultColours}) left->addWidget(box);
  auto* sizes = new QFormLayout;
  sizes->addRow("Display font size", m_fontSize);
  sizes->addRow("Minimum mouse movement to begin a selection", m_mousePixels);
  left->addLayout(sizes);
  left->addStretch();

  auto* right = new QVBoxLayout;
  auto* colours = new QGroupBox("Waveform Display Colors", this);
  auto* colourGrid = new QGridLayout(colours);
  colourGrid->addWidget(m_background, 0, 0);
  colourGrid->addWidget(m_highlight, 0, 1);
  colourGrid->addWidget(m_waveform, 0, 2);
  colourGrid->addWidget(m_swatch, 1, 0, 1, 3);
  right->addWidget(colours);
  auto* analyser = new QGroupBox("Spectrum Analyzer Colors", this);
  auto* analyserRow = new QHBoxLayout(analyser);
  analyserRow->addWidget(m_analyserTrace);
  analyserRow->addWidget(m_analyserBack);
  right->addWidget(analyser);
  auto* time = new QGroupBox(this);
  auto* timeRow = new QVBoxLayout(time);
  timeRow->addWidget(m_timeAxis);
  // The group makes the buttons exclusive, so choosing a time format cannot clear the amplitude
  // format, which has a group of its own.
  auto* timeButtons = new QButtonGroup(time);
  for (QRadioButton* b : {m_timeMinutes, m_timeSamples}) {
    timeRow->addWidget(b);
    timeButtons->addButton(b);
  }
  right->addWidget(time);
  auto* amp = new QGroupBox(this);
  auto* ampRow = new QVBoxLayout(amp);
  ampRow->addWidget(m_ampLabels);
  auto* ampButtons = new QButtonGroup(amp);
  for (QRadioButton* b : {m_ampSamples, m_ampDb, m_ampPercent}) {
    ampRow->addWidget(b);
    ampButtons->addButton(b);
  }
  right->addWidget(amp);
  right->addWidget(m_mouseWheelZoom);
  right->addStretch();
  layout->addLayout(left, 1);
  layout->addLayout(right, 1);
  // At a large font the two columns stand one under the other rather than widen the sheet past the
  // screen (the sheet's and the tab's margins stand beside them).
  ui::RowOrColumn(layout, this, 5 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin));

  (g.TimeFormat == 1 ? m_timeSamples : m_timeMinutes)->setChecked(true);
  (g.DispAmpFormat == 1 ? m_ampDb : g.DispAmpFormat == 2 ? m_ampPercent : m_ampSamples)->setChecked(true);

  // Each button hands PickColour a reference to its own member, so the pick lands in the page's
  // copy. The button goes along to get the focus back.
  connect(m_background, &QPushButton::clicked, this, [this] { PickColour(m_bkColor, m_background); });
  connect(m_highlight, &QPushButton::clicked, this, [this] { PickColour(m_fgColor, m_highlight); });
  connect(m_waveform, &QPushButton::clicked, this, [this] { PickColour(m_wfmColor, m_waveform); });
  connect(m_analyserTrace, &QPushButton::clicked, this, [this] { PickColour(m_traceColor, m_analyserTrace); });
  connect(m_analyserBack, &QPushButton::clicked, this, [this] { PickColour(m_analyserBkColor, m_analyserBack); });
  ShowColours();
}

// Starts the picker from the present colour. On nullopt the copy and the icons stay as they are;
// the focus returns to the button in either case.
void CDisplayPage::PickColour(COLORREF& colour, QPushButton* button) {
  if (std::optional<COLORREF> chosen = ColourPickerSource()(colour, this)) {
    colour = *chosen;
    ShowColours();
  }
  button->setFocus();
}

// Rebuilds all five icons from the page's copies, whichever colour changed. It must run after each
// change to a copy, as the icons are pixmaps filled once and do not follow the members.
void CDisplayPage::ShowColours() {
  const std::pair<QPushButton*, COLORREF> buttons[] = {{m_background, m_bkColor},
                                                       {m_highlight, m_fgColor},
                                                       {m_waveform, m_wfmColor},
                                                       {m_analyserTrace, m_traceColor},
                                                       {m_analyserBack, m_analyserBkColor}};
  for (const auto& [button, colour] : buttons) {
    QPixmap chip(14, 14);
    chip.fill(ToQColor(colour));
    button->setIcon(QIcon(chip));
  }
  // Only asks for a repaint; paintEvent then reads the new colours through its pointers. The two
  // analyser colours appear on their buttons alone.
  m_swatch->update();
}

// Takes every value as it stands, since the ranges of the spin boxes have already limited the
// numbers, and always returns true.
bool CDisplayPage::OnApply() {
  CVxGlobals& g = GetGlobals();
  // The box is read even while it is disabled, so the limit is kept when peak files are in use.
  const int limitMb = m_displayLimit->value();
  // The cast cuts off the fraction, so a product just under a whole number would lose a tenth:
  // 84.99999999999999 would become 84. The small addition lifts it over 85 and is far too small to
  // change any other value.
  const int fontTenths = static_cast<int>(m_fontSize->value() * 10.0 + 1e-9);
  g.DispLimit = limitMb * kBytesPerMb;
  g.CleanDisp = Flag(m_cleanDisplay);
  g.SyncHScroll = Flag(m_syncScroll);
  platform::WriteProfileInt(kMain, "CleanDisp", g.CleanDisp);
  platform::WriteProfileInt(kMain, "DontUsePeakFile", Flag(m_noPeakFiles));
  platform::WriteProfileInt(kMain, "SyncHScroll", g.SyncHScroll);
  // The splash setting takes effect at the next start.
  platform::WriteProfileInt(kMain, "ShowSplash", Flag(m_splash));
  g.DontUsePeakFile = Flag(m_noPeakFiles);
  g.TimeFormat = m_timeSamples->isChecked() ? 1 : 0;
  platform::WriteProfileInt(kMain, "TimeFormat", g.TimeFormat);
  g.DispTimeAxis = Flag(m_timeAxis);
  platform::WriteProfileInt(kMain, "DispTimeAxis", g.DispTimeAxis);
  g.DispFontSize = fontTenths;
  platform::WriteProfileInt(kMain, "DispFontSize", g.DispFontSize);
  g.MinMousePixels = m_mousePixels->value();
  platform::WriteProfileInt(kMain, "MinMousePixels", g.MinMousePixels);
  g.DefaultColors = Flag(m_defaultColours);
  platform::WriteProfileInt(kMain, "DefaultColors", g.DefaultColors);
  // DefaultButtons changes only when the colour scheme is being disabled and the profile's
  // ThemeType is 2. In all other cases it keeps its value, and it is not written to the profile
  // here.
  if (g.DefaultColors && platform::GetProfileInt(kMain, "ThemeType", 0) == kThemedButtons) g.DefaultButtons = 0;
  g.LockMarkers = m_lockMarkers->isChecked();
  platform::WriteProfileInt(kMain, "LockMarkers", Flag(m_lockMarkers));
  // The profile holds the limit in megabytes, whereas DispLimit in the record is in bytes.
  platform::WriteProfileInt(kMain, "DispLimit", limitMb);
  g.DispAmpLabels = Flag(m_ampLabels);
  platform::WriteProfileInt(kMain, "DispAmpLabels", g.DispAmpLabels);
  // The codes are 0 for samples, 1 for dB and 2 for percentage, and must match the ones the
  // constructor reads. An unknown stored code selects Samples there, so Apply turns it into 0.
  g.DispAmpFormat = m_ampDb->isChecked() ? 1 : m_ampPercent->isChecked() ? 2 : 0;
  platform::WriteProfileInt(kMain, "DispAmpFormat", g.DispAmpFormat);
  g.SpecAnalBkColor = m_analyserBkColor;
  // The analyser colours are stored as one number each, unlike the wave colours below: white is
  // 16777215 here but three entries of 255 there.
  platform::WriteProfileInt(kMain, "SpecAnalBkColor", static_cast<int>(g.SpecAnalBkColor));
  g.SpecAnalWfColor = m_traceColor;
  platform::WriteProfileInt(kMain, "SpecAnalWfColor", static_cast<int>(g.SpecAnalWfColor));
  g.BkColor = m_bkColor;
  g.FgColor = m_fgColor;
  g.WfmColor = m_wfmColor;
  WriteColourBytes("BkColor", g.BkColor);
  WriteColourBytes("FgColor", g.FgColor);
  WriteColourBytes("WfmColor", g.WfmColor);
  g.MouseWheelZoom = Flag(m_mouseWheelZoom);
  platform::WriteProfileInt(kMain, "MouseWheelZoom", g.MouseWheelZoom);
  return true;
}

}  // namespace app
