#include "codecs/gui/CodecDialogs.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "codecs/CodecChoices.h"
#include "codecs/ExternalEncoders.h"
#include "codecs/FileTags.h"
#include "codecs/WaveEncoders.h"
#include "document/gui/EditDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "settings/VxGlobals.h"
#include "ui/TextFit.h"
#include "wave/GlobalHelpers.h"

namespace codecsgui {

namespace {

using settings::kMainSection;

constexpr int kTrackMax = 999999;

int ProfileInt(const char* entry, int def) { return platform::GetProfileInt(kMainSection, entry, def); }
std::string ProfileString(const char* entry, const char* def) {
  return platform::GetProfileString(kMainSection, entry, def);
}

void SetComboItems(QComboBox* combo, const std::vector<std::string>& items) {
  combo->clear();
  for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
}

// An edit with the up-down arrows beside it that step its number within [low, high].
QWidget* SpinRow(ui::CDialog* dialog, unsigned editId, unsigned spinId, int low, int high, int width) {
  auto* row = new QWidget(dialog);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  QLineEdit* edit = dialog->AddEdit(editId);
  edit->setMaximumWidth(width);
  auto* spin = new docgui::CSpinButton(1, dialog);
  dialog->RegisterControl(spinId, spin);
  spin->SetBuddy(edit);
  QObject::connect(spin, &docgui::CSpinButton::deltaPos, dialog, [dialog, editId, low, high](int delta) {
    const int value = static_cast<int>(platform::LeadingInt(dialog->GetDlgItemText(editId))) + delta;
    dialog->SetDlgItemInt(editId, value < low ? low : (value > high ? high : value));
  });
  layout->addWidget(edit);
  layout->addWidget(spin);
  layout->addStretch(1);
  return row;
}

// The tag fields (ids shared by every dialog): title or name, artist, album, genre, track with its
// arrows (stepping within 0..trackSpinMax) and year.
QGroupBox* MakeTagGroup(ui::CDialog* dialog, const char* title, const char* nameLabel, int trackSpinMax) {
  QGroupBox* tags = dialog->AddGroupBox(ui::IDC_STATIC, title);
  auto* form = new QFormLayout(tags);
  form->addRow(dialog->AddStatic(ui::IDC_STATIC, nameLabel), dialog->AddEdit(kTitleEdit));
  form->addRow(dialog->AddStatic(ui::IDC_STATIC, "Artist"), dialog->AddEdit(kArtistEdit));
  form->addRow(dialog->AddStatic(ui::IDC_STATIC, "Album"), dialog->AddEdit(kAlbumEdit));
  form->addRow(dialog->AddStatic(ui::IDC_STATIC, "Genre"), dialog->AddEdit(kGenreEdit));
  form->addRow(dialog->AddStatic(ui::IDC_STATIC, "Track"),
               SpinRow(dialog, kTrackEdit, kTrackSpin, 0, trackSpinMax, 90));
  QLineEdit* year = dialog->AddEdit(kYearEdit);
  year->setMaximumWidth(ui::EditWidthFor(year, "00000"));
  form->addRow(dialog->AddStatic(ui::IDC_STATIC, "Year"), year);
  tags->setMinimumWidth(320);
  return tags;
}

// What the tag fields of a dialog open with. A recording read from a tagged file opens with the
// tags that file holds, and a field it does not hold stays empty (track 0 shows as an empty field):
// saved again, the file gets no year or track it never had. A recording without tags opens with the
// last values the user gave (or the dialog's defaults).
struct OpeningTags {
  std::string artist, album, genre, year;
  int track = 1;
};
OpeningTags OpeningTagsFor(const TuneRecord& stored, const char* defaultArtist, const char* defaultAlbum,
                           const char* defaultGenre) {
  OpeningTags t;
  if (HasTags(stored)) {
    t.artist = stored.Artist;
    t.album = stored.Album;
    t.genre = stored.Genre;
    t.year = stored.Year > 0 ? std::to_string(stored.Year) : std::string();
    t.track = std::max(stored.TrackNum, 0);
    return t;
  }
  t.artist = ProfileString("LastArtist", defaultArtist);
  t.album = ProfileString("LastAlbum", defaultAlbum);
  t.genre = ProfileString("LastGenre", defaultGenre);
  t.year = ProfileString("LastYear", "1980");
  t.track = ProfileInt("LastTrack", 1);
  return t;
}

// The track field: empty stands for track 0, for which no tag is written.
void ExchangeTrack(ui::CDataExchange* pDX, int& track) {
  if (pDX->m_bSaveAndValidate &&
      pDX->m_pDlgWnd->GetDlgItemText(kTrackEdit).find_first_not_of(" \t") == std::string::npos) {
    track = 0;
    return;
  }
  ui::DDX_Text(pDX, kTrackEdit, track);
  ui::DDV_MinMaxInt(pDX, track, 0, kTrackMax);
  if (!pDX->m_bSaveAndValidate && track == 0) pDX->m_pDlgWnd->SetDlgItemText(kTrackEdit, "");
}

// The title a tag dialog opens with: the one the recording holds, else the new file's name.
std::string OpeningTitle(const TuneRecord& stored, const std::string& output) {
  return stored.Title.empty() ? GetFileTitlePart(output) : stored.Title;
}

// The last tag values every tag dialog starts from.
void StoreLastTags(const std::string& artist, const std::string& album, const std::string& genre,
                   const std::string& year, int track) {
  platform::WriteProfileString(kMainSection, "LastArtist", artist);
  platform::WriteProfileString(kMainSection, "LastAlbum", album);
  platform::WriteProfileString(kMainSection, "LastGenre", genre);
  platform::WriteProfileString(kMainSection, "LastYear", year);
  platform::WriteProfileInt(kMainSection, "LastTrack", track);
}

QHBoxLayout* OkCancelRow(ui::CDialog* dialog, unsigned cancelId = platform::IDCANCEL) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(dialog->AddButton(platform::IDOK, "OK"));
  buttons->addWidget(dialog->AddButton(cancelId, "Cancel"));
  return buttons;
}

}  // namespace

// ---------------------------------------------------------------- MP3 Encode

CMp3Encode::CMp3Encode() : ui::CDialog(IDD_MP3_ENCODE) {
  setWindowTitle("MP3 Encode");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* rateBox = new QVBoxLayout;
  rateBox->addWidget(AddStatic(kBitRateLabel, "MP3 Bitrate"));
  QComboBox* combo = AddComboBox(kBitRateCombo);
  combo->setMinimumWidth(130);
  rateBox->addWidget(combo);
  rateBox->addWidget(AddCheckBox(kMp3UseVbr, "Use VBR"));
  rateBox->addStretch(1);
  top->addLayout(rateBox);
  QGroupBox* channels = AddGroupBox(ui::IDC_STATIC, "Channels");
  auto* channelBox = new QVBoxLayout(channels);
  channelBox->addWidget(AddCheckBox(kMp3CreateMono, "Create Mono MP3"));
  channelBox->addWidget(AddRadioButton(kMp3LeftRight, "Left + Right", true));
  channelBox->addWidget(AddRadioButton(kMp3LeftOnly, "Left Only"));
  channelBox->addWidget(AddRadioButton(kMp3RightOnly, "Right Only"));
  top->addWidget(channels, 1);
  layout->addLayout(top);

  layout->addWidget(AddCheckBox(kMp3WriteTags, "Write tags to MP3 file"));
  QGroupBox* tags = MakeTagGroup(this, "ID3 Tags", "Name", 99);
  layout->addWidget(tags);

  layout->addWidget(AddStatic(ui::IDC_STATIC, "MP3 Encoder Command Line"));
  QLineEdit* line = AddEdit(kMp3CommandLine);
  line->setMinimumWidth(480);
  layout->addWidget(line);
  // Why the line is greyed or empty, whole and wrapped: a hint inside the box would be cut at its width.
  m_commandLineNote = new QLabel(this);
  m_commandLineNote->setObjectName("CommandLineNote");
  m_commandLineNote->setWordWrap(true);
  m_commandLineNote->setTextFormat(Qt::PlainText);
  m_commandLineNote->hide();
  layout->addWidget(m_commandLineNote);
  layout->addLayout(OkCancelRow(this));

  for (unsigned id : {kMp3CreateMono, kMp3LeftRight, kMp3LeftOnly, kMp3RightOnly})
    OnCommandId(id, [this] { OnChannels(); });
  OnCommandId(kMp3UseVbr, [this] { OnUseVbr(); });
  OnCommandId(kBitRateCombo, [this] { OnComboSelection(); }, ui::CBN_SELCHANGE);
  OnCommandId(kMp3WriteTags, [this] { OnWriteTags(); });
}

bool CMp3Encode::OnInitDialog() {
  m_nBitRate = ProfileInt("MP3DefBitRate", 128);
  m_nEncoderType = ProfileInt("MP3EncoderType", codecs::kLameEncoder);
  m_bUseVbr = ProfileInt("MP3useVBR", 0) != 0;
  // A recording that came with tags keeps them unless the user unchecks the box.
  m_bWriteTags = ProfileInt("MP3WriteID3", 0) != 0 || HasTags(m_StoredTags);
  const OpeningTags tags = OpeningTagsFor(m_StoredTags, "", "", "");
  m_strArtist = tags.artist;
  m_strAlbum = tags.album;
  m_strGenre = tags.genre;
  m_nQuality = ProfileInt("MP3VBRQuality", 5);
  m_strYear = tags.year;
  m_nTrack = tags.track;
  m_strName = OpeningTitle(m_StoredTags, m_strDest);
  ui::CDialog::OnInitDialog();
  OnChannels();
  FillCombo();
  OnWriteTags();
  return true;
}

void CMp3Encode::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Check(pDX, kMp3CreateMono, m_bMono);
  ui::DDX_Radio(pDX, kMp3LeftRight, m_nChannelRadio);
  ui::DDX_Text(pDX, kMp3CommandLine, m_strCommandLine);
  ui::DDX_Check(pDX, kMp3UseVbr, m_bUseVbr);
  ui::DDX_Check(pDX, kMp3WriteTags, m_bWriteTags);
  ui::DDX_Text(pDX, kTitleEdit, m_strName);
  ui::DDX_Text(pDX, kArtistEdit, m_strArtist);
  ui::DDX_Text(pDX, kAlbumEdit, m_strAlbum);
  ui::DDX_Text(pDX, kGenreEdit, m_strGenre);
  ui::DDX_Text(pDX, kYearEdit, m_strYear);
  ExchangeTrack(pDX, m_nTrack);
}

bool CMp3Encode::QualityMode() const { return IsDlgButtonChecked(kMp3UseVbr) && m_nEncoderType == codecs::kLameEncoder; }

void CMp3Encode::OnChannels() {
  EnableDlgItem(kBitRateCombo, m_nEncoderType != codecs::kOtherEncoder);
  const bool mono = IsDlgButtonChecked(kMp3CreateMono);
  for (unsigned id : {kMp3LeftRight, kMp3LeftOnly, kMp3RightOnly}) EnableDlgItem(id, mono);
  int radio = 0;
  if (IsDlgButtonChecked(kMp3LeftOnly)) radio = 1;
  if (IsDlgButtonChecked(kMp3RightOnly)) radio = 2;
  m_nChannelMode = mono ? radio + 1 : 0;
  RebuildCommandLine();
}

void CMp3Encode::OnUseVbr() { FillCombo(); }

void CMp3Encode::FillCombo() {
  const bool quality = QualityMode();
  const std::vector<std::string>& items = quality ? codecs::VbrQualityItems() : codecs::Mp3BitRateItems();
  auto* combo = GetDlgItemAs<QComboBox>(kBitRateCombo);
  m_filling = true;
  SetDlgItemText(kBitRateLabel, quality ? "VBR Quality" : "MP3 Bitrate");
  SetComboItems(combo, items);
  // A stored value no item begins with leaves the list without a selection.
  combo->setCurrentIndex(codecs::FindItemBeginningWith(items, quality ? m_nQuality : m_nBitRate));
  m_filling = false;
  RebuildCommandLine();
}

void CMp3Encode::OnComboSelection() {
  if (m_filling) return;
  auto* combo = GetDlgItemAs<QComboBox>(kBitRateCombo);
  if (combo->currentIndex() < 0) return;
  const int number = codecs::LeadingNumber(combo->currentText().toStdString());
  if (QualityMode())
    m_nQuality = number;
  else
    m_nBitRate = number;
  RebuildCommandLine();
}

void CMp3Encode::OnWriteTags() {
  const bool on = IsDlgButtonChecked(kMp3WriteTags);
  for (unsigned id : {kTitleEdit, kArtistEdit, kAlbumEdit, kGenreEdit, kTrackEdit, kTrackSpin, kYearEdit})
    EnableDlgItem(id, on);
}

void CMp3Encode::RebuildCommandLine() {
  auto* edit = GetDlgItemAs<QLineEdit>(kMp3CommandLine);
  std::string note;
  if (Mp3LibraryEncoderInUse()) {
    // The built-in encoder takes its settings from the controls above; a line here would be ignored.
    SetDlgItemText(kMp3CommandLine, "");
    if (edit) edit->setEnabled(false);
    note = kLibraryEncoderNoCommandLine;
  } else {
    const std::string line =
        BuildEncoderCommandLine(m_nBitRate, m_strSource, m_strDest, m_nChannelMode, IsDlgButtonChecked(kMp3UseVbr));
    // The paths' bytes that are not UTF-8 are shown escaped; Options takes them back as bytes.
    SetDlgItemText(kMp3CommandLine, platform::EscapeInvalidUtf8(line));
    // An empty box lets the Save As build its own line; the note says why it is empty.
    if (line.empty())
      note = "No encoder program: none is chosen in the MP3 Encoder preferences and \"" +
             codecs::EncoderProgramName(m_nEncoderType) + "\" is not on the PATH";
  }
  if (edit) edit->setToolTip(QString::fromStdString(note));
  m_commandLineNote->setText(QString::fromStdString(note));
  m_commandLineNote->setVisible(!note.empty());
}

void CMp3Encode::OnOK() {
  if (!UpdateData(true)) return;
  m_nChannelMode = m_bMono ? m_nChannelRadio + 1 : 0;
  if (m_nChannelRadio < 0 && m_bMono) m_nChannelMode = 1;
  auto* combo = GetDlgItemAs<QComboBox>(kBitRateCombo);
  if (combo->currentIndex() >= 0) {
    const int number = codecs::LeadingNumber(combo->currentText().toStdString());
    if (QualityMode())
      m_nQuality = number;
    else
      m_nBitRate = number;
  }
  platform::WriteProfileInt(kMainSection, "MP3WriteID3", m_bWriteTags);
  platform::WriteProfileInt(kMainSection, "MP3EncoderType", m_nEncoderType);
  platform::WriteProfileInt(kMainSection, "MP3useVBR", m_bUseVbr);
  platform::WriteProfileInt(kMainSection, "MP3DefBitRate", m_nBitRate);
  platform::WriteProfileInt(kMainSection, "MP3VBRQuality", m_nQuality);
  StoreLastTags(m_strArtist, m_strAlbum, m_strGenre, m_strYear, m_nTrack);
  EndDialog(platform::IDOK);
}

Mp3EncodeOptions CMp3Encode::Options() const {
  Mp3EncodeOptions o;
  o.bitRate = m_nBitRate;
  o.quality = m_nQuality;
  o.mono = m_nChannelMode != 0;
  o.vbr = m_bUseVbr != 0;
  // The line as the user left it, split without a shell; empty lets the Save As build it.
  o.arguments = SplitCommandLine(m_strCommandLine);
  for (std::string& argument : o.arguments) argument = platform::PathFromShownText(argument);
  o.writeTags = m_bWriteTags != 0;
  o.title = m_strName;
  o.artist = m_strArtist;
  o.album = m_strAlbum;
  o.genre = m_strGenre;
  o.year = m_strYear;
  o.track = m_nTrack > 0 ? std::to_string(m_nTrack) : std::string();
  return o;
}

std::optional<Mp3EncodeOptions> RunMp3EncodeDialog(const std::string& output, const std::string& source, bool mono,
                                                   const TuneRecord& storedTags) {
  CMp3Encode dialog;
  dialog.m_strDest = output;
  dialog.m_strSource = source;
  dialog.m_bMono = mono;
  dialog.m_StoredTags = storedTags;
  if (dialog.DoModal() != platform::IDOK) return std::nullopt;
  return dialog.Options();
}

// ---------------------------------------------------------------- tag fields

CTagSetupDialog::CTagSetupDialog(unsigned templateId, const char* defaultArtist, const char* defaultAlbum,
                                 const char* defaultGenre)
    : ui::CDialog(templateId), m_defaultArtist(defaultArtist), m_defaultAlbum(defaultAlbum),
      m_defaultGenre(defaultGenre) {}

QWidget* CTagSetupDialog::MakeTagGroup() { return codecsgui::MakeTagGroup(this, "Comment Tags", "Title", kTrackMax); }

void CTagSetupDialog::LoadLastTags() {
  const OpeningTags tags = OpeningTagsFor(m_StoredTags, m_defaultArtist, m_defaultAlbum, m_defaultGenre);
  m_strArtist = tags.artist;
  m_strAlbum = tags.album;
  m_strGenre = tags.genre;
  m_nTrack = tags.track;
  m_strYear = tags.year;
}

void CTagSetupDialog::StoreLastTags() const {
  codecsgui::StoreLastTags(m_strArtist, m_strAlbum, m_strGenre, m_strYear, m_nTrack);
}

void CTagSetupDialog::ExchangeTags(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kTitleEdit, m_strTitle);
  ui::DDX_Text(pDX, kArtistEdit, m_strArtist);
  ui::DDX_Text(pDX, kAlbumEdit, m_strAlbum);
  ui::DDX_Text(pDX, kGenreEdit, m_strGenre);
  ExchangeTrack(pDX, m_nTrack);
  ui::DDX_Text(pDX, kYearEdit, m_strYear);
}

void CTagSetupDialog::TagsInto(TuneRecord* tags) const {
  tags->Title = m_strTitle;
  tags->Artist = m_strArtist;
  tags->Album = m_strAlbum;
  tags->Genre = m_strGenre;
  tags->TrackNum = m_nTrack;
  tags->Year = static_cast<int32_t>(platform::LeadingInt(m_strYear));
}

// ---------------------------------------------------------------- FLAC setup

CFlacSetup::CFlacSetup(int level) : CTagSetupDialog(IDD_FLAC_SETUP, "", "", ""), m_nLevel(level) {
  setWindowTitle("FLAC setup");
  auto* layout = new QVBoxLayout(this);
  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(AddStatic(ui::IDC_STATIC, "Compression Level (0 - 8)"));
  levelRow->addWidget(SpinRow(this, kFlacLevelEdit, kFlacLevelSpin, 0, 8, 60));
  layout->addLayout(levelRow);
  layout->addWidget(MakeTagGroup());
  layout->addLayout(OkCancelRow(this));
}

bool CFlacSetup::OnInitDialog() {
  LoadLastTags();
  return CTagSetupDialog::OnInitDialog();
}

void CFlacSetup::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kFlacLevelEdit, m_nLevel);
  ui::DDV_MinMaxInt(pDX, m_nLevel, 0, 8);
  ExchangeTags(pDX);
}

void CFlacSetup::OnOK() {
  if (!UpdateData(true)) return;
  StoreLastTags();
  GetGlobals().FLACEncQuality = m_nLevel;
  EndDialog(platform::IDOK);
}

bool RunFlacSetup(const std::string& output, FlacSetupChoice* choice) {
  CFlacSetup dialog(choice->level);
  dialog.m_StoredTags = choice->tags;
  dialog.m_strTitle = OpeningTitle(choice->tags, output);
  if (dialog.DoModal() != platform::IDOK) return false;
  choice->level = dialog.m_nLevel;
  dialog.TagsInto(&choice->tags);
  return true;
}

// ---------------------------------------------------------------- Ogg Vorbis Encoder Setup

COggSetup::COggSetup(int bitRate)
    : CTagSetupDialog(IDD_OGG_SETUP, "Artist", "Album", "BlueGrass"), m_nBitRate(bitRate) {
  setWindowTitle("Ogg Vorbis Encoder Setup");
  auto* layout = new QVBoxLayout(this);
  QGroupBox* mode = AddGroupBox(ui::IDC_STATIC, "Encoding");
  auto* grid = new QGridLayout(mode);
  grid->addWidget(AddRadioButton(kOggVbrRadio, "VBR (Variable Bit Rate)", true), 0, 0);
  grid->addWidget(AddStatic(kOggQualityLabel, "Quality"), 0, 1);
  QLineEdit* quality = AddEdit(kOggQualityEdit);
  quality->setMaximumWidth(ui::EditWidthFor(quality, "-0.00"));
  grid->addWidget(quality, 0, 2);
  grid->addWidget(AddRadioButton(kOggAbrRadio, "ABR (Average Bit Rate)"), 1, 0);
  grid->addWidget(AddStatic(kBitRateLabel, "BitRate"), 1, 1);
  QComboBox* rates = AddComboBox(kBitRateCombo);
  SetComboItems(rates, codecs::EncoderBitRateItems());
  grid->addWidget(rates, 1, 2);
  layout->addWidget(mode);
  layout->addWidget(MakeTagGroup());
  layout->addLayout(OkCancelRow(this));
  for (unsigned id : {kOggVbrRadio, kOggAbrRadio}) OnCommandId(id, [this] { OnMode(); });
}

bool COggSetup::OnInitDialog() {
  if (m_dQuality < 0) m_dQuality = 1.0;
  LoadLastTags();
  m_strTitle = OpeningTitle(m_StoredTags, m_strOutput);
  CTagSetupDialog::OnInitDialog();
  GetDlgItemAs<QComboBox>(kBitRateCombo)->setCurrentIndex(codecs::EncoderBitRateItemFor(m_nBitRate));
  UpdateEnabling();
  return true;
}

void COggSetup::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Radio(pDX, kOggVbrRadio, m_nMode);
  // Shown and kept with its fraction: 4.5 stays 4.5.
  if (pDX->m_bSaveAndValidate) {
    ui::DDX_Text(pDX, kOggQualityEdit, m_dQuality);
    ui::DDV_MinMaxDouble(pDX, m_dQuality, 0, 10);
  } else {
    SetDlgItemText(kOggQualityEdit, codecs::FormatEncoderQuality(m_dQuality));
  }
  ExchangeTags(pDX);
}

void COggSetup::UpdateEnabling() {
  const bool abr = IsDlgButtonChecked(kOggAbrRadio);
  EnableDlgItem(kBitRateCombo, abr);
  EnableDlgItem(kBitRateLabel, abr);
  EnableDlgItem(kOggQualityEdit, !abr);
  EnableDlgItem(kOggQualityLabel, !abr);
}

void COggSetup::OnMode() {
  m_nMode = IsDlgButtonChecked(kOggAbrRadio) ? 1 : 0;
  UpdateEnabling();
}

void COggSetup::OnOK() {
  if (!UpdateData(true)) return;
  const int bitRate = codecs::LeadingNumber(GetDlgItemAs<QComboBox>(kBitRateCombo)->currentText().toStdString());
  if (m_nMode < 0) m_nMode = 0;
  // A rate the encoder refuses would fail this save and every later one as the stored default.
  if (m_nMode == 1 && !OggBitRateAccepted(m_nChannels, m_nSampleRate, bitRate)) {
    const int channels = m_nChannels > 0 ? m_nChannels : 2;
    const int rate = m_nSampleRate > 0 ? m_nSampleRate : 44100;
    platform::AfxMessageBox("The Ogg Vorbis encoder cannot encode " + std::to_string(bitRate) + " bits per second at " +
                                std::to_string(rate) + " Hz with " + std::to_string(channels) +
                                (channels == 1 ? " channel" : " channels") + ". Please choose another bit rate.",
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  m_nBitRate = bitRate;
  CVxGlobals& globals = GetGlobals();
  globals.OggEncBitrate = m_nBitRate;
  globals.OggEncMode = m_nMode;
  globals.OggEncQuality = m_dQuality;
  StoreLastTags();
  EndDialog(platform::IDOK);
}

bool RunOggSetup(const std::string& output, OggSetupChoice* choice) {
  COggSetup dialog(choice->bitRate);
  dialog.m_StoredTags = choice->tags;
  dialog.m_nMode = choice->mode;
  dialog.m_dQuality = choice->quality;
  dialog.m_strOutput = output;
  dialog.m_nChannels = choice->channels;
  dialog.m_nSampleRate = choice->sampleRate;
  if (dialog.DoModal() != platform::IDOK) return false;
  choice->mode = dialog.m_nMode;
  choice->bitRate = dialog.m_nBitRate;
  choice->quality = dialog.m_dQuality;
  dialog.TagsInto(&choice->tags);
  return true;
}

// ---------------------------------------------------------------- Choose WMA codec and quality level

CEncListDlg::CEncListDlg() : ui::CDialog(IDD_WMA_CHOICE) {
  setWindowTitle("Choose WMA codec and quality level");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Codec"));
  layout->addWidget(AddComboBox(kWmaCodecCombo));
  auto* radios = new QHBoxLayout;
  radios->addWidget(AddRadioButton(kWmaCbrRadio, "CBR formats", true));
  radios->addWidget(AddRadioButton(kWmaVbrRadio, "VBR Formats"));
  radios->addStretch(1);
  layout->addLayout(radios);
  QListWidget* formats = AddListBox(kWmaFormatList);
  formats->setMinimumSize(420, 200);
  layout->addWidget(formats, 1);
  layout->addLayout(OkCancelRow(this, kWmaCancel));
  OnCommandId(kWmaCodecCombo, [this] { FillFormats(); }, ui::CBN_SELCHANGE);
  for (unsigned id : {kWmaCbrRadio, kWmaVbrRadio}) {
    OnCommandId(id, [this] {
      m_nVbr = IsDlgButtonChecked(kWmaVbrRadio) ? 1 : 0;
      FillFormats();
    });
  }
  OnCommandId(kWmaCancel, [this] { EndDialog(-1); });
}

bool CEncListDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  EncoderFunctions& encoders = Encoders();
  bool anyVbr = false;
  if (encoders.wmaCodecs) {
    for (const EncoderCodecEntry& codec : encoders.wmaCodecs(true)) anyVbr = anyVbr || !codec.formats.empty();
  }
  if (!anyVbr) {
    // There is no variable bit-rate WMA encoder here: the choice stays on the constant rates.
    m_nVbr = 0;
    EnableDlgItem(kWmaVbrRadio, false);
    GetDlgItem(kWmaVbrRadio)->setToolTip("No variable bit-rate WMA encoder is available on this system.");
  }
  CheckRadioButton(kWmaCbrRadio, kWmaVbrRadio, m_nVbr ? kWmaVbrRadio : kWmaCbrRadio);
  m_codecs = encoders.wmaCodecs ? encoders.wmaCodecs(false) : std::vector<EncoderCodecEntry>{};
  auto* combo = GetDlgItemAs<QComboBox>(kWmaCodecCombo);
  {
    const QSignalBlocker block(combo);
    for (const EncoderCodecEntry& codec : m_codecs) combo->addItem(QString::fromStdString(codec.name));
    combo->setCurrentIndex(m_nCodec < 0 || m_nCodec >= combo->count() ? 0 : m_nCodec);
  }
  FillFormats();
  auto* list = GetDlgItemAs<QListWidget>(kWmaFormatList);
  if (m_nFormat >= 0 && m_nFormat < list->count()) list->setCurrentRow(m_nFormat);
  return true;
}

void CEncListDlg::FillFormats() {
  auto* list = GetDlgItemAs<QListWidget>(kWmaFormatList);
  list->clear();
  const int codec = GetDlgItemAs<QComboBox>(kWmaCodecCombo)->currentIndex();
  const std::vector<EncoderCodecEntry> codecs =
      Encoders().wmaCodecs ? Encoders().wmaCodecs(m_nVbr != 0) : std::vector<EncoderCodecEntry>{};
  if (codec < 0 || codec >= static_cast<int>(codecs.size())) return;
  for (const EncoderFormatEntry& format : codecs[static_cast<size_t>(codec)].formats)
    list->addItem(QString::fromStdString(format.description));
  list->setCurrentRow(m_nFormat >= 0 && m_nFormat < list->count() ? m_nFormat : 0);
}

void CEncListDlg::OnOK() {
  m_nCodec = GetDlgItemAs<QComboBox>(kWmaCodecCombo)->currentIndex();
  m_nFormat = GetDlgItemAs<QListWidget>(kWmaFormatList)->currentRow();
  m_nVbr = IsDlgButtonChecked(kWmaVbrRadio) ? 1 : 0;
  CVxGlobals& globals = GetGlobals();
  globals.WMACodecIdx = m_nCodec;
  globals.WMAFormatIdx = m_nFormat;
  globals.WMAVbr = m_nVbr;
  EndDialog(platform::IDOK);
}

int RunWmaChoice(int* codec, int* format, int* vbr) {
  CEncListDlg dialog;
  dialog.m_nCodec = *codec;
  dialog.m_nFormat = *format;
  dialog.m_nVbr = *vbr;
  const int result = dialog.DoModal();
  if (result != platform::IDOK) return -1;
  *codec = dialog.m_nCodec;
  *format = dialog.m_nFormat;
  *vbr = dialog.m_nVbr;
  return platform::IDOK;
}

// ---------------------------------------------------------------- AAC (m4a) Setup

CACCSetup::CACCSetup(int bitRate)
    : CTagSetupDialog(IDD_AAC_SETUP, "Artist", "Album", "BlueGrass"), m_nBitRate(bitRate) {
  setWindowTitle("AAC (m4a) Setup");
  auto* layout = new QVBoxLayout(this);
  auto* rateRow = new QHBoxLayout;
  rateRow->addWidget(AddStatic(kBitRateLabel, "BitRate"));
  QComboBox* rates = AddComboBox(kBitRateCombo);
  SetComboItems(rates, codecs::EncoderBitRateItems());
  rateRow->addWidget(rates);
  rateRow->addStretch(1);
  layout->addLayout(rateRow);
  layout->addWidget(MakeTagGroup());
  layout->addLayout(OkCancelRow(this));
}

bool CACCSetup::OnInitDialog() {
  LoadLastTags();
  CTagSetupDialog::OnInitDialog();
  GetDlgItemAs<QComboBox>(kBitRateCombo)->setCurrentIndex(codecs::EncoderBitRateItemFor(m_nBitRate));
  return true;
}

void CACCSetup::DoDataExchange(ui::CDataExchange* pDX) { ExchangeTags(pDX); }

void CACCSetup::OnOK() {
  if (!UpdateData(true)) return;
  m_nBitRate = codecs::LeadingNumber(GetDlgItemAs<QComboBox>(kBitRateCombo)->currentText().toStdString());
  GetGlobals().AACEncoderBitrate = m_nBitRate;
  StoreLastTags();
  EndDialog(platform::IDOK);
}

bool RunAacSetup(const std::string& output, AacSetupChoice* choice) {
  CACCSetup dialog(choice->bitRate);
  dialog.m_strTitle = choice->title.empty() ? GetFileTitlePart(output) : choice->title;
  if (dialog.DoModal() != platform::IDOK) return false;
  choice->bitRate = dialog.m_nBitRate;
  TuneRecord tags;
  dialog.TagsInto(&tags);
  choice->title = tags.Title;
  choice->artist = tags.Artist;
  choice->album = tags.Album;
  choice->genre = tags.Genre;
  choice->track = tags.TrackNum;
  choice->year = tags.Year;
  return true;
}

void InstallCodecSetupHooks() {
  SetFlacSetupDialog(RunFlacSetup);
  SetOggSetupDialog(RunOggSetup);
  SetWmaFormatDialog(RunWmaChoice);
  SetAacSetupDialog(RunAacSetup);
}

}  // namespace codecsgui
