/*
 * Builds the settings page for choosing how MP3 files are encoded, and moves its values between
 * the widgets and the main profile section. The constructor lays out the widgets, loads the
 * profile, brings the dependent states up to date and connects the signals last. After that the
 * widgets themselves hold the state: handlers grey or refresh what depends on a change, and
 * nothing reaches the profile until Apply writes the values together. The checked encoder type
 * drives most of it, deciding which controls are usable and which program is looked up when the
 * path is empty.
 */
#include "codecs/gui/Mp3SetupPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "codecs/CodecChoices.h"
#include "codecs/ExternalEncoders.h"
#include "platform/FileDialog.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"

namespace codecsgui {

namespace {

using settings::kMainSection;

// Gives a widget the object name "ctl" plus its id, such as "ctl3810" for the path field, and
// returns the same pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <class W>
W* Named(W* widget, unsigned id) {
  widget->setObjectName(QStringLiteral("ctl%1").arg(id));
  return widget;
}

}  // namespace

CMP3Setup::CMP3Setup(QWidget* parent) : QWidget(parent) {
  setObjectName("MP3Setup");
  auto* layout = new QVBoxLayout(this);
  m_explanation = Named(new QLabel(QString::fromStdString(resources::FindString(IDS_MP3_SETUP_EXPLANATION)), this), 3822);
  m_explanation->setWordWrap(true);
  layout->addWidget(m_explanation);

  QGroupBox* typeBox = new QGroupBox("Encoder", this);
  auto* typeGrid = new QGridLayout(typeBox);
  m_typeGroup = new QButtonGroup(this);
  const char* names[5] = {"Blade Encoder", "Lame Encoder", "Ogg Vorbis encoder", "Xing", "Other"};
  // The loop index is at once the button's group id, its offset from control id 3813 and the value
  // stored as MP3EncoderType, so reordering the names would change the meaning of saved profiles.
  // The grid fills by column: indexes 0 to 2 go down the first, 3 and 4 down the second.
  for (int i = 0; i < 5; ++i) {
    m_types[i] = Named(new QRadioButton(names[i], typeBox), 3813u + static_cast<unsigned>(i));
    m_typeGroup->addButton(m_types[i], i);
    typeGrid->addWidget(m_types[i], i % 3, i / 3);
  }
  layout->addWidget(typeBox);

  layout->addWidget(new QLabel("Encoder program", this));
  auto* pathRow = new QHBoxLayout;
  m_path = Named(new QLineEdit(this), 3810);
  pathRow->addWidget(m_path, 1);
  m_browse = Named(new QPushButton("Browse...", this), 3811);
  pathRow->addWidget(m_browse);
  layout->addLayout(pathRow);
  m_programStatus = new QLabel(this);
  m_programStatus->setObjectName("EncoderProgramStatus");
  m_programStatus->setWordWrap(true);
  // The status text includes a path found on disk; plain text keeps characters such as "<" in it
  // from being read as markup.
  m_programStatus->setTextFormat(Qt::PlainText);
  layout->addWidget(m_programStatus);
  layout->addWidget(new QLabel("Extra options", this));
  m_extraOptions = Named(new QLineEdit(this), 3812);
  layout->addWidget(m_extraOptions);
  m_extraOptionsNote = new QLabel(QString::fromStdString(kLibraryEncoderNoExtraOptions), this);
  m_extraOptionsNote->setObjectName("ExtraOptionsNote");
  m_extraOptionsNote->setWordWrap(true);
  m_extraOptionsNote->setTextFormat(Qt::PlainText);
  layout->addWidget(m_extraOptionsNote);
  m_useLibrary = Named(new QCheckBox("Use the built-in encoder (the LAME library) instead of a program", this), 3818);
  layout->addWidget(m_useLibrary);

  auto* rates = new QGridLayout;
  rates->addWidget(new QLabel("Default bit rate", this), 0, 0);
  m_bitRate = Named(new QComboBox(this), 3819);
  m_bitRate->setEditable(true);
  for (const std::string& item : codecs::Mp3BitRateItems()) m_bitRate->addItem(QString::fromStdString(item));
  rates->addWidget(m_bitRate, 0, 1);
  m_useVbr = Named(new QCheckBox("Use VBR", this), 3820);
  rates->addWidget(m_useVbr, 1, 0);
  rates->addWidget(new QLabel("VBR Quality", this), 2, 0);
  m_quality = Named(new QComboBox(this), 3821);
  for (const std::string& item : codecs::VbrQualityItems()) m_quality->addItem(QString::fromStdString(item));
  rates->addWidget(m_quality, 2, 1);
  // The empty third column takes the spare width, which keeps the labels and combos together on
  // the left.
  rates->setColumnStretch(2, 1);
  layout->addLayout(rates);
  layout->addStretch(1);

  // The profile's values.
  m_path->setText(QString::fromStdString(platform::GetProfileString(kMainSection, "MP3EncoderPath", "")));
  m_extraOptions->setText(QString::fromStdString(platform::GetProfileString(kMainSection, "MP3ExtraOptions", "")));
  const int type = platform::GetProfileInt(kMainSection, "MP3EncoderType", codecs::kLameEncoder);
  // A stored type outside 0 to 4 leaves every button unchecked, and EncoderType() then returns -1.
  if (type >= 0 && type < 5) m_types[type]->setChecked(true);
  // With an empty profile the page opens on the Lame type with the built-in encoder checked, VBR
  // off and 128 as bit rate, so the extra options start out greyed.
  m_useLibrary->setChecked(platform::GetProfileInt(kMainSection, "MP3UseDll", 1) != 0);
  m_useVbr->setChecked(platform::GetProfileInt(kMainSection, "MP3UseVBR", 0) != 0);
  const int quality = codecs::Mp3PageQuality(platform::GetProfileInt(kMainSection, "MP3VBRQuality", 5));
  m_quality->setCurrentIndex(codecs::FindItemBeginningWith(codecs::VbrQualityItems(), quality));
  // Set as edit text rather than by index, so a stored rate that is not among the list items is
  // still shown.
  m_bitRate->setEditText(QString::number(platform::GetProfileInt(kMainSection, "MP3DefBitRate", 128)));
  // Both calls read the type, check boxes and path, so they must follow the loading above.
  UpdateEnabling();
  ShowProgramInUse();

  // textChanged also fires for setText, so a path set by OnType or OnBrowse refreshes the status
  // too. The clicked, idClicked and textEdited signals below come only from the user's actions.
  connect(m_path, &QLineEdit::textChanged, this, [this] { ShowProgramInUse(); });
  connect(m_typeGroup, &QButtonGroup::idClicked, this, &CMP3Setup::OnType);
  connect(m_useVbr, &QCheckBox::clicked, this, &CMP3Setup::OnUseVbr);
  connect(m_browse, &QPushButton::clicked, this, &CMP3Setup::OnBrowse);
  connect(m_extraOptions, &QLineEdit::textEdited, this, [this] { m_modified = true; });
  connect(m_useLibrary, &QCheckBox::clicked, this, [this] {
    m_modified = true;
    UpdateExtraOptions();
  });
}

int CMP3Setup::EncoderType() const { return m_typeGroup->checkedId(); }

void CMP3Setup::UpdateEnabling() {
  const codecs::Mp3PageEnabling e = codecs::Mp3PageEnablingFor(EncoderType(), m_useVbr->isChecked());
  m_useLibrary->setEnabled(e.useLibrary);
  m_useVbr->setEnabled(e.useVbr);
  m_quality->setEnabled(e.quality);
  m_bitRate->setEnabled(e.bitRate);
  UpdateExtraOptions();
}

void CMP3Setup::UpdateExtraOptions() {
  // The check box counts only for the Lame type: with "Other" selected it may stay checked, yet
  // the extra options remain editable.
  const bool library = EncoderType() == codecs::kLameEncoder && m_useLibrary->isChecked();
  m_extraOptions->setEnabled(!library);
  m_extraOptions->setToolTip(library ? m_extraOptionsNote->text() : QString());
  m_extraOptionsNote->setVisible(library);
}

void CMP3Setup::ShowProgramInUse() {
  // With no program chosen the type's usual program on the PATH is used: the page says which, or
  // that there is none.
  const std::string name = codecs::EncoderProgramName(EncoderType());
  // A path of nothing but spaces counts as empty. The PATH is searched only in that case.
  const std::string found = m_path->text().trimmed().isEmpty() ? FindProgramOnPath(name) : std::string();
  // The program found is shown as a placeholder, not as text, so Apply still stores an empty path
  // and the lookup is repeated next time.
  m_path->setPlaceholderText(QString::fromStdString(found));
  if (!m_path->text().trimmed().isEmpty()) {
    m_programStatus->clear();
    m_programStatus->hide();
    return;
  }
  m_programStatus->setText(
      found.empty()
          ? QString::fromStdString("No encoder program is chosen, and no \"" + name +
                                   "\" program was found on the PATH: install it, or choose a program with "
                                   "Browse..., or use the built-in encoder.")
          : QString::fromStdString("No encoder program is chosen: " + found + ", found on the PATH, is used."));
  m_programStatus->show();
}

// Runs after the group has changed its checked button, so EncoderType() already gives the new type
// in the calls below. Whatever path was in the field is replaced.
void CMP3Setup::OnType(int type) {
  // The type's usual program name, without a folder: the user browses to it from there.
  m_path->setText(QString::fromStdString(codecs::EncoderProgramName(type)));
  m_modified = true;
  UpdateEnabling();
  // setText emits nothing when the text stays the same, so the status is refreshed here explicitly
  // for the new type.
  ShowProgramInUse();
}

// Quality and bit rate are alternatives: exactly one of the two is enabled after a click. The
// encoder type has not changed, so the other controls need no update.
void CMP3Setup::OnUseVbr() {
  m_modified = true;
  m_quality->setEnabled(m_useVbr->isChecked());
  m_bitRate->setEnabled(!m_useVbr->isChecked());
}

void CMP3Setup::OnBrowse() {
  platform::FileDialogRequest request;
  request.save = false;
  // Programs here have no extension to filter by.
  request.filter = "All files (*)|*||";
  request.initialName = m_path->text().toStdString();
  request.flags = platform::OFN_FILEMUSTEXIST;
  const std::optional<std::string> chosen = platform::RequestFileName(request);
  // Cancelling leaves both the path and the modified flag as they were.
  if (!chosen) return;
  m_path->setText(QString::fromStdString(*chosen));
  m_modified = true;
}

// Writes all seven values whether or not m_modified is set, then clears the flag. It always
// returns true.
bool CMP3Setup::Apply() {
  platform::WriteProfileString(kMainSection, "MP3EncoderPath", m_path->text().toStdString());
  platform::WriteProfileString(kMainSection, "MP3ExtraOptions", m_extraOptions->text().toStdString());
  platform::WriteProfileInt(kMainSection, "MP3EncoderType", EncoderType());
  platform::WriteProfileInt(kMainSection, "MP3UseDll", m_useLibrary->isChecked() ? 1 : 0);
  // The combo is editable, so its text may be typed or picked; LeadingNumber turns either into the
  // integer to store.
  platform::WriteProfileInt(kMainSection, "MP3DefBitRate", codecs::LeadingNumber(m_bitRate->currentText().toStdString()));
  platform::WriteProfileInt(kMainSection, "MP3UseVBR", m_useVbr->isChecked() ? 1 : 0);
  // Stores the number from the item's text, not its index, because the constructor finds the item
  // again by the number it begins with.
  platform::WriteProfileInt(kMainSection, "MP3VBRQuality", codecs::LeadingNumber(m_quality->currentText().toStdString()));
  m_modified = false;
  return true;
}

}  // namespace codecsgui
