/*
 * Ties sliders to mixer lines and keeps the two in step both ways. SetupFader() obtains a control,
 * and Bind() takes its range, reads it and enables the slider. After that a mixer change comes in
 * through a queued call or a watched descriptor, is read in OnMixerChange() and moves the slider,
 * while a user's scroll goes through WriteFromSlider() to the control. The window builds its
 * faders in the constructor but binds them in OnInitDialog().
 */
#include "devices/gui/VolumeControl.h"

#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include "platform/Profile.h"
#include "ui/WinMessages.h"
#include "ui/WindowHolder.h"

namespace devgui {

namespace {

ui::WindowHolder<AudioControls> g_instance;
constexpr int kTickEvery = 20;

}  // namespace

// ---------------------------------------------------------------- the fader

CMixerFader::CMixerFader(Qt::Orientation orientation, QWidget* parent) : ui::CSliderCtrl(orientation, parent) {
  // Disabled until values have been read; WriteFromSlider() checks this state, so an unbound
  // slider writes nothing.
  setEnabled(false);
  connect(this, &ui::CSliderCtrl::scrolled, this, [this](int code, int) {
    // Drag moves write as well as page steps and the end of a scroll, so the volume follows a drag
    // while it goes on.
    if (code == ui::SB_PAGEUP || code == ui::SB_PAGEDOWN || code == ui::SB_THUMBTRACK || code == ui::SB_ENDSCROLL)
      WriteFromSlider();
  });
}

bool CMixerFader::SetupFader(MixerLine line, int mode) {
  setEnabled(false);
  if (mode > kFaderBalance || mode < 0) return false;
  // Centred before the mixer is asked, so a balance slider without a mixer line rests in the
  // middle.
  if (mode == kFaderBalance) SetPos((minimum() + maximum()) / 2);
  // The mixer tells of changes from its own thread: the fader reads them on the window's.
  QPointer<CMixerFader> self = this;
  if (!SetupMixer(line, [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
              if (self) self->OnMixerChange();
            },
            Qt::QueuedConnection);
      }))
    return false;
  return Bind(mode);
}

bool CMixerFader::SetupFader(std::unique_ptr<IMixerControl> control, int mode) {
  setEnabled(false);
  if (mode > kFaderBalance || mode < 0 || !control) return false;
  if (mode == kFaderBalance) SetPos((minimum() + maximum()) / 2);
  SetControl(std::move(control));
  return Bind(mode);
}

// Shared end of both SetupFader() forms, which must have put a control in place: it is used here
// without a null check.
bool CMixerFader::Bind(int mode) {
  m_mode = mode;
  IMixerControl* control = Control();
  m_range = control->Range();
  SetRange(0, m_range.steps);
  // Centred again because the range may have changed: 100 steps put it at 50.
  if (mode == kFaderBalance) SetPos(m_range.steps / 2);
  std::vector<double> values;
  const bool read = control->Read(&values);
  // Left, right and balance need two channels.
  if (read && values.size() < 2 && mode != kFaderBoth) {
    CloseMixer();
    return false;
  }
  // Watching starts before a failed read returns, so a line that is absent now can still enable
  // the fader through OnMixerChange() later.
  WatchDescriptors();
  if (!read) return false;
  ShowValues(values);
  setEnabled(true);
  return true;
}

void CMixerFader::WatchDescriptors() {
  m_notifiers.clear();
  IMixerControl* control = Control();
  if (!control) return;
  for (int fd : control->PollDescriptors()) {
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] {
      // A descriptor that stays readable fires its notifier again, so the control handles its
      // events before the values are read.
      if (IMixerControl* c = Control()) c->HandleEvents();
      OnMixerChange();
    });
    m_notifiers.push_back(std::move(notifier));
  }
}

void CMixerFader::ShowValues(const std::vector<double>& values) {
  const int position = FaderPositionFor(m_mode, values, m_range, orientation() == Qt::Vertical);
  // A negative position means there is none to show. While the user holds the slider, mixer
  // changes do not move it, or it would jump under the mouse.
  if (position >= 0 && !isSliderDown()) SetPos(position);
}

void CMixerFader::OnMixerChange() {
  IMixerControl* control = Control();
  if (!control) return;
  std::vector<double> values;
  // A line that comes and goes ("Wave" is this program's playback) enables and disables the fader.
  const bool read = control->Read(&values) && (m_mode == kFaderBoth || values.size() >= 2);
  setEnabled(read);
  if (read) ShowValues(values);
}

void CMixerFader::WriteFromSlider() {
  IMixerControl* control = Control();
  if (!control || !isEnabled()) return;
  std::vector<double> current;
  // The new values are worked out from the current ones, so nothing is written when these cannot
  // be read.
  if (!control->Read(&current)) return;
  control->Write(FaderValuesFor(m_mode, GetPos(), current, m_range, orientation() == Qt::Vertical));
}

// ---------------------------------------------------------------- the window

AudioControls* AudioControls::Instance() { return g_instance.Get(); }

AudioControls::AudioControls(QWidget* parent) : ui::CDialog(IDD_VOLUME_CONTROL) {
  if (parent) setParent(parent, windowFlags() | Qt::Tool);
  setWindowTitle("Volume Control");
  g_instance.Hold(this);
  auto* grid = new QGridLayout(this);
  const std::pair<unsigned, const char*> levels[] = {{IDC_VOL_MAIN, "Main"}, {IDC_VOL_WAVE, "Wave"}};
  int column = 0;
  for (const auto& [id, name] : levels) {
    auto* fader = new CMixerFader(Qt::Vertical, this);
    fader->setMinimumHeight(160);
    fader->setTickPosition(QSlider::TicksBothSides);
    RegisterControl(id, fader);
    grid->addWidget(fader, 0, column, Qt::AlignHCenter);
    auto* label = new QLabel(name, this);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 1, column);
    ++column;
  }
  auto* balance = new CMixerFader(Qt::Horizontal, this);
  balance->setTickPosition(QSlider::TicksBelow);
  balance->setMinimumWidth(140);
  RegisterControl(IDC_VOL_BALANCE, balance);
  grid->addWidget(new QLabel("Balance", this), 2, 0, 1, 2, Qt::AlignHCenter);
  auto* ends = new QGridLayout;
  ends->addWidget(new QLabel("L", this), 0, 0);
  ends->addWidget(balance, 0, 1);
  ends->addWidget(new QLabel("R", this), 0, 2);
  grid->addLayout(ends, 3, 0, 1, 2);
}

AudioControls::~AudioControls() = default;

bool AudioControls::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  Fader(IDC_VOL_MAIN)->SetupFader(MixerLine::Main, kFaderBoth);
  Fader(IDC_VOL_WAVE)->SetupFader(MixerLine::Wave, kFaderBoth);
  Fader(IDC_VOL_BALANCE)->SetupFader(MixerLine::Main, kFaderBalance);
  for (unsigned id : {IDC_VOL_MAIN, IDC_VOL_WAVE}) Fader(id)->SetTicFreq(kTickEvery);
  // The balance: ticks at its start, middle and end.
  CMixerFader* balance = Fader(IDC_VOL_BALANCE);
  // Half the range that SetupFader() set, so 0 to 100 gives a tick every 50; the floor of 1 keeps
  // a very short range from giving 0.
  balance->SetTicFreq(std::max(1, (balance->maximum() - balance->minimum()) / 2));
  adjustSize();
  m_position.Restore(this, kVolumeSection);
  // Set after Restore(), so moves made while the window is being placed are not saved as the
  // user's.
  m_placed = true;
  return true;
}

void AudioControls::moveEvent(QMoveEvent* event) {
  ui::CDialog::moveEvent(event);
  if (m_placed && isVisible()) m_position.Save(this);
}

// OnCancel() comes here too, so both ways of closing write the state before the window goes.
void AudioControls::OnClose() {
  platform::WriteProfileInt(kVolumeSection, "LastState", 0);
  DestroyWindow();
}

void AudioControls::OnDestroy() { ui::CDialog::OnDestroy(); }

AudioControls* AudioControls::Open(QWidget* parent, QWidget* beside) {
  if (AudioControls* open = Instance()) {
    open->show();
    open->raise();
    return open;
  }
  auto* window = new AudioControls(parent);
  window->Create(parent);
  if (beside) {
    const QRect frame = beside->frameGeometry();
    // QRect::right() is the last pixel inside the frame: a window at x 100 and 300 wide gives 399,
    // and the new one starts at 400.
    window->move(frame.right() + 1, frame.top());
  }
  window->show();
  return window;
}

}  // namespace devgui
