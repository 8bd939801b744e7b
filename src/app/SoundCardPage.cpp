/*
 * Shows the sound driver settings of the global record and writes them back when the user applies
 * them. The constructor sets the controls from the record and then fills the record and play lists
 * for the checked driver; a click on another driver button fills them again. Each driver
 * identifies a device in its own way: ALSA by name, PulseAudio by GUID and JACK by the text of the
 * entry. FillList puts these identities in the list items and OnApply reads them back, so the two
 * must agree on the item data roles. The record keeps its old values until OnApply has passed its
 * busy check.
 */
#include "app/SoundCardPage.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/VexorApp.h"
#include "devices/PulseDevices.h"
#include "devices/SoundDrivers.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/TransportInterface.h"

namespace app {

namespace {

constexpr const char* kMain = settings::kMainSection;
// These limits serve both the spin box and the clamp of the stored value, so the two can't drift
// apart.
constexpr int kMinPreviewBuffers = 2;
constexpr int kMaxPreviewBuffers = 50;
// The JACK server a client reaches without naming one.
constexpr const char* kDefaultJackServer = "default";
// Item data of a PulseAudio entry: its GUID bytes (none for the server's default device), and the
// sink or source name of a listed device.
constexpr int kGuidRole = Qt::UserRole;
// This role is set only on listed devices. The default entry and the entry of a device that has
// gone lack it, and OnApply takes the resulting empty name as a sign that there is nothing new to
// remember.
constexpr int kPulseNameRole = Qt::UserRole + 2;
// An ALSA entry's device name and whether it stands for a stored device that has gone.
constexpr int kAlsaNameRole = Qt::UserRole;
// Entries without this role return an invalid variant, which reads as false, so only the marked
// entry needs it set.
constexpr int kAlsaGoneRole = Qt::UserRole + 1;

// The explicit length keeps zero bytes inside the GUID, and the byte array makes its own copy, so
// the item data doesn't depend on the lifetime of `guid`.
QByteArray GuidBytes(const settings::Guid& guid) {
  return QByteArray(reinterpret_cast<const char*>(guid.data()), static_cast<qsizetype>(guid.size()));
}

// Data of any other length, including an entry with no data at all, gives a zero-filled GUID. The
// default device entry is compared and stored in this way.
settings::Guid GuidOf(const QVariant& data) {
  settings::Guid guid{};
  const QByteArray bytes = data.toByteArray();
  if (bytes.size() == static_cast<qsizetype>(guid.size())) std::copy(bytes.begin(), bytes.end(), guid.begin());
  return guid;
}

}  // namespace

// The reference is to a static function object, so assigning to it replaces the lister for all
// later fills. It is read anew at each FillList call.
SoundDeviceLister& SoundDeviceListSource() {
  static SoundDeviceLister lister = [](int technology, SoundDirection direction) {
    return EnumerateSoundDevices(technology, direction);
  };
  return lister;
}

CSoundCardPage::CSoundCardPage(QWidget* parent) : CPreferencePage(parent) {
  const CVxGlobals& g = GetGlobals();
  setObjectName("SoundCardPage");
  m_alsa = new QRadioButton("ALSA (numbered devices)", this);
  m_pulse = new QRadioButton("PulseAudio", this);
  m_jack = new QRadioButton("JACK", this);
  m_recordList = new QComboBox(this);
  m_playList = new QComboBox(this);
  m_previewBuffers = new QSpinBox(this);
  m_previewBuffers->setRange(kMinPreviewBuffers, kMaxPreviewBuffers);
  // A stored value outside the limits is shown at the nearest one: 0 becomes 2 and 80 becomes 50.
  // Apply then stores the value shown.
  m_previewBuffers->setValue(std::clamp(g.PreRollBuffs, kMinPreviewBuffers, kMaxPreviewBuffers));
  m_reInit = new QCheckBox("Re-Initialize on play", this);
  m_reInit->setChecked(g.ReInitOnPlay != 0);
  m_chimes = new QCheckBox("Play chimes after long operation completes (ex: CD/DVD burning)", this);
  m_chimes->setChecked(g.UseSounds != 0);
  m_controlPanel = new QPushButton("Control Panel", this);
  // JACK servers have no driver control panel of their own.
  m_controlPanel->setEnabled(false);

  auto* driverBox = new QGroupBox("Driver type", this);
  auto* driverRow = new QHBoxLayout(driverBox);
  // The group gives one buttonClicked signal for all three drivers, so a change of driver refills
  // the lists once, not once for the button left and once for the button chosen.
  auto* drivers = new QButtonGroup(driverBox);
  for (QRadioButton* b : {m_alsa, m_pulse, m_jack}) {
    driverRow->addWidget(b);
    drivers->addButton(b);
  }
  driverRow->addWidget(m_controlPanel);
  (g.DriverTechnology == 0 ? m_alsa : g.DriverTechnology == 2 ? m_jack : m_pulse)->setChecked(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(driverBox);
  auto* form = new QFormLayout;
  form->addRow("Input Device (Recording)", m_recordList);
  form->addRow("Output Device (Playback)", m_playList);
  form->addRow("Preview buffers", m_previewBuffers);
  layout->addLayout(form);
  layout->addWidget(m_reInit);
  layout->addWidget(m_chimes);
  layout->addStretch();

  // The first fill must follow the checking of a driver button, because FillDeviceLists asks
  // Technology() which one is checked. buttonClicked comes only from clicks, so checking the
  // button in code didn't fill the lists.
  FillDeviceLists();
  connect(drivers, &QButtonGroup::buttonClicked, this, [this] { FillDeviceLists(); });
}

int CSoundCardPage::Technology() const {
  return m_alsa->isChecked() ? kDriverAlsa : m_jack->isChecked() ? kDriverJack : kDriverPulse;
}

void CSoundCardPage::FillDeviceLists() {
  const int technology = Technology();
  // Re-initialise can be changed only under PulseAudio. The box keeps its check mark while
  // disabled, and OnApply still copies it to the record.
  m_reInit->setEnabled(technology == kDriverPulse);
  FillList(m_recordList, technology, SoundDirection::Capture);
  FillList(m_playList, technology, SoundDirection::Playback);
}

void CSoundCardPage::FillList(QComboBox* list, int technology, SoundDirection direction) {
  const CVxGlobals& g = GetGlobals();
  const bool capture = direction == SoundDirection::Capture;
  // Each fill starts over from the stored choice. A device picked but not applied is therefore
  // forgotten when the user switches to another driver and back.
  list->clear();
  const std::vector<SoundDeviceEntry> devices = SoundDeviceListSource()(technology, direction);
  if (technology == kDriverAlsa) {
    // Position 0 is ALSA's default device, position n the listed device n - 1.
    list->addItem(QString::fromStdString(platform::LoadString(IDS_DEFAULT_RECORD_DEVICE)));
    for (const SoundDeviceEntry& d : devices)
      list->addItem(QString::fromStdString(d.description), QString::fromStdString(d.name));
    // The device goes by its name; one that has gone stays shown, marked, rather than another.
    const AlsaDeviceChoice choice = StoredAlsaDevice(g, direction, &devices);
    // Position 0, the default device, stays selected when no device name is stored.
    int found = 0;
    if (!choice.name.empty()) {
      found = list->findData(QString::fromStdString(choice.name), kAlsaNameRole);
      if (found < 0) {
        list->addItem(QString::fromStdString(platform::FormatString1(kRecordSourceAbsentEntry, choice.description)),
                      QString::fromStdString(choice.name));
        // The marked entry is the last one: with three listed devices and the default entry it
        // lands at position 4.
        found = list->count() - 1;
        list->setItemData(found, true, kAlsaGoneRole);
      }
    }
    list->setCurrentIndex(found);
  } else if (technology == kDriverPulse) {
    list->addItem(QString::fromStdString(platform::LoadString(IDS_DEFAULT_PULSE_DEVICE)));
    for (const SoundDeviceEntry& d : devices) {
      list->addItem(QString::fromStdString(d.description), GuidBytes(PulseNameGuid(d.name)));
      // addItem takes data for one role only, here the GUID, so the name is added to the new last
      // item in a second step.
      list->setItemData(list->count() - 1, QString::fromStdString(d.name), kPulseNameRole);
    }
    // A stored device that has gone stays shown, marked, and stays the choice unless another is picked.
    const settings::Guid& stored = capture ? g.GuidDevIn : g.GuidDevOut;
    if (const auto gone = GonePulseDeviceEntry(direction, stored, devices))
      list->addItem(QString::fromStdString(*gone), GuidBytes(stored));
    // With no match the default entry is selected. The search runs after the entry of a device
    // that has gone was added, so that entry can be found by its stored GUID.
    int selected = 0;
    for (int i = 0; i < list->count(); ++i) {
      if (GuidOf(list->itemData(i, kGuidRole)) == stored) {
        selected = i;
        break;
      }
    }
    list->setCurrentIndex(selected);
  } else {
    // JACK: server names, the same list both ways.
    list->addItem(kDefaultJackServer);
    for (const SoundDeviceEntry& d : devices) {
      // A name already in the list is skipped, so a server listed as "default" doesn't appear
      // twice.
      if (list->findText(QString::fromStdString(d.name)) < 0) list->addItem(QString::fromStdString(d.name));
    }
    const std::string& stored = capture ? g.ASIORecDev : g.ASIOPlayDev;
    const int found = list->findText(QString::fromStdString(stored));
    // A stored server that isn't listed gets no marked entry, unlike the devices of the other two
    // drivers; the first entry is selected, and Apply would store that one.
    list->setCurrentIndex(found >= 0 ? found : 0);
  }
}

// The busy check comes before the first write, so a refusal leaves both the record and the profile
// as they were. Without a transport there is nothing to wait for and the settings are applied.
bool CSoundCardPage::OnApply() {
  if (ITransport* transport = TransportInstance(); transport && transport->GetState() != kTransportStopped) {
    platform::AfxMessageBox(IDS_SETTINGS_WHILE_BUSY, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  CVxGlobals& g = GetGlobals();
  platform::WriteProfileInt(kMain, "PreRollBuffs", m_previewBuffers->value());
  g.DriverTechnology = Technology();
  g.PreRollBuffs = m_previewBuffers->value();
  g.ReInitOnPlay = m_reInit->isChecked() ? 1 : 0;
  // Only the device fields of the chosen driver are updated; the choices stored for the other two
  // stay and show again when the user returns to them.
  switch (g.DriverTechnology) {
    case kDriverAlsa:
      for (const auto& [list, direction] :
           {std::pair{m_recordList, SoundDirection::Capture}, std::pair{m_playList, SoundDirection::Playback}}) {
        // The entry of a device that has gone keeps the stored choice.
        if (list->currentData(kAlsaGoneRole).toBool()) continue;
        const int index = list->currentIndex();
        const SoundDeviceEntry device{list->currentData(kAlsaNameRole).toString().toStdString(),
                                      list->currentText().toStdString()};
        // Position 0 is passed as a null device, meaning the default. Any other position passes
        // the name and description along with its index, so the second listed device goes in with
        // index 2.
        StoreAlsaDevice(g, direction, index > 0 ? &device : nullptr, index);
      }
      break;
    case kDriverPulse:
      // The entry of a device that has gone carries the stored GUID, so leaving it selected writes
      // the same value back.
      g.GuidDevIn = GuidOf(m_recordList->currentData(kGuidRole));
      g.GuidDevOut = GuidOf(m_playList->currentData(kGuidRole));
      // The chosen devices are remembered by name and description with their GUIDs, so that one
      // that has gone by the next start is still named, and never by the device chosen before it.
      for (const auto& [list, direction] :
           {std::pair{m_recordList, SoundDirection::Capture}, std::pair{m_playList, SoundDirection::Playback}}) {
        const std::string name = list->currentData(kPulseNameRole).toString().toStdString();
        // Skipping nameless entries also keeps the marked text of a device that has gone from
        // replacing its remembered description.
        if (!name.empty()) RememberPulseDevice(direction, {name, list->currentText().toStdString()});
      }
      platform::WriteProfileInt(kMain, settings::kReInitValueName, g.ReInitOnPlay);
      break;
    default:
      g.ASIORecDev = m_recordList->currentText().toStdString();
      g.ASIOPlayDev = m_playList->currentText().toStdString();
      platform::WriteProfileString(kMain, "ASIORecDev", g.ASIORecDev);
      platform::WriteProfileString(kMain, "ASIOPlayDev", g.ASIOPlayDev);
      break;
  }
  g.UseSounds = m_chimes->isChecked() ? 1 : 0;
  platform::WriteProfileInt(kMain, "UseSounds", g.UseSounds);
  // The driver is started last because it is set up from the record, which must be complete by
  // then. Without an application object the device layer's own start function is used, if one is
  // set.
  if (CVexorApp* app = TheApp())
    app->StartAudioDriver();
  else if (SoundDeviceLayer().start)
    SoundDeviceLayer().start(g.DriverTechnology, g);
  return true;
}

}  // namespace app
