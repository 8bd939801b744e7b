#pragma once
// The option dialogs shown before a Save As writes a compressed file: "MP3 Encode" (template 796),
// "FLAC setup" (468), "Ogg Vorbis Encoder Setup" (465), "Choose WMA codec and quality level" (463)
// and "AAC (m4a) Setup" (1952). Each stores what the user chose on OK (profile values and the
// settings record) and leaves everything as it was on Cancel.
#include <optional>
#include <string>

#include "codecs/CodecSetup.h"
#include "codecs/EncoderInterface.h"
#include "codecs/ExternalConverters.h"
#include "ui/Dialog.h"

class QLabel;

namespace codecsgui {

// Control ids shared by the tag fields of the dialogs.
inline constexpr unsigned kTitleEdit = 3633, kArtistEdit = 3634, kAlbumEdit = 1666, kGenreEdit = 3635;
inline constexpr unsigned kTrackEdit = 3791, kTrackSpin = 3792, kYearEdit = 3793;
inline constexpr unsigned kBitRateCombo = 1455, kBitRateLabel = 3678;

// ---- MP3 Encode
inline constexpr unsigned IDD_MP3_ENCODE = 796;
inline constexpr unsigned kMp3CreateMono = 3801, kMp3LeftRight = 3802, kMp3LeftOnly = 3803, kMp3RightOnly = 3804;
inline constexpr unsigned kMp3CommandLine = 3805, kMp3UseVbr = 3806, kMp3WriteTags = 3807;

// What the command-line box says, greyed, while the built-in encoder makes MP3 files.
inline constexpr const char* kLibraryEncoderNoCommandLine =
    "Not used: the built-in encoder makes the MP3 from the settings above. To use a command line, clear \"Use the "
    "built-in encoder\" in the MP3 Encoder preferences.";

class CMp3Encode : public ui::CDialog {
  Q_OBJECT
 public:
  CMp3Encode();

  // Set by the caller before DoModal.
  std::string m_strSource, m_strDest;
  int m_bMono = 0;  // "Create Mono MP3"

  // Read by the caller after OK.
  int m_nEncoderType = 1;
  int m_nBitRate = 128;
  int m_nChannelMode = 0;  // 0 both, 1 mono mix, 2 left only, 3 right only
  int m_nQuality = 5;
  int m_nChannelRadio = 0;
  std::string m_strCommandLine;
  int m_bUseVbr = 0;
  int m_bWriteTags = 0;
  std::string m_strName, m_strArtist, m_strAlbum, m_strGenre, m_strYear;
  int m_nTrack = 1;
  // The tags the recording already holds (from the file it was opened from): the fields open with
  // them, and "Write tags" is checked when there are any.
  TuneRecord m_StoredTags;

  // The options the Save As hands to the encoders.
  Mp3EncodeOptions Options() const;
  // The line under the command line saying why it is greyed or empty (hidden when it is neither).
  QLabel* CommandLineNote() const { return m_commandLineNote; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;

 private:
  void OnChannels();
  void OnUseVbr();
  void OnComboSelection();
  void OnWriteTags();
  void FillCombo();
  void RebuildCommandLine();
  bool QualityMode() const;
  bool m_filling = false;
  QLabel* m_commandLineNote = nullptr;
};

std::optional<Mp3EncodeOptions> RunMp3EncodeDialog(const std::string& output, const std::string& source, bool mono,
                                                   const TuneRecord& storedTags = {});

// ---- the tag fields and last-tag values of the FLAC, Ogg Vorbis and AAC dialogs
class CTagSetupDialog : public ui::CDialog {
  Q_OBJECT
 public:
  // `defaultArtist` ... are the values shown when nothing was stored yet.
  CTagSetupDialog(unsigned templateId, const char* defaultArtist, const char* defaultAlbum, const char* defaultGenre);

  std::string m_strTitle, m_strArtist, m_strAlbum, m_strGenre, m_strYear;
  int m_nTrack = 1;
  // The tags the recording already holds: each field it has opens with it, instead of the last
  // values.
  TuneRecord m_StoredTags;

  // Copies the tags to a track record (the year as its leading number).
  void TagsInto(TuneRecord* tags) const;

 protected:
  // Adds the "Comment Tags" group to `layout`.
  QWidget* MakeTagGroup();
  // The fields' opening values: the tags of a tagged recording (empty where it holds none), else
  // "LastArtist" ... "LastYear" (or the defaults).
  void LoadLastTags();
  void StoreLastTags() const;
  void ExchangeTags(ui::CDataExchange* pDX);

 private:
  const char* m_defaultArtist;
  const char* m_defaultAlbum;
  const char* m_defaultGenre;
};

// ---- FLAC setup
inline constexpr unsigned IDD_FLAC_SETUP = 468, kFlacLevelEdit = 3788, kFlacLevelSpin = 1502;

class CFlacSetup : public CTagSetupDialog {
  Q_OBJECT
 public:
  explicit CFlacSetup(int level);
  int m_nLevel;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;
};

bool RunFlacSetup(const std::string& output, FlacSetupChoice* choice);

// ---- Ogg Vorbis Encoder Setup
inline constexpr unsigned IDD_OGG_SETUP = 465, kOggVbrRadio = 3689, kOggAbrRadio = 3789;
inline constexpr unsigned kOggQualityEdit = 3788, kOggQualityLabel = 3790;

class COggSetup : public CTagSetupDialog {
  Q_OBJECT
 public:
  explicit COggSetup(int bitRate);
  int m_nMode = 0;
  double m_dQuality = 6;
  int m_nBitRate;
  std::string m_strOutput;
  // The format the file will have (0: unknown), against which OK checks an average bit rate.
  int m_nChannels = 0;
  int m_nSampleRate = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;

 private:
  void OnMode();
  void UpdateEnabling();
};

bool RunOggSetup(const std::string& output, OggSetupChoice* choice);

// ---- Choose WMA codec and quality level
inline constexpr unsigned IDD_WMA_CHOICE = 463, kWmaCodecCombo = 1147, kWmaFormatList = 1138;
inline constexpr unsigned kWmaCbrRadio = 3688, kWmaVbrRadio = 3689, kWmaCancel = 3690;

class CEncListDlg : public ui::CDialog {
  Q_OBJECT
 public:
  CEncListDlg();
  int m_nCodec = -1;
  int m_nFormat = -1;
  int m_nVbr = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void FillFormats();
  std::vector<EncoderCodecEntry> m_codecs;
};

// The WMA encoder's dialog hook: IDOK with the choice changed, or -1 for Cancel.
int RunWmaChoice(int* codec, int* format, int* vbr);

// ---- AAC (m4a) Setup
inline constexpr unsigned IDD_AAC_SETUP = 1952;

class CACCSetup : public CTagSetupDialog {
  Q_OBJECT
 public:
  explicit CACCSetup(int bitRate);
  int m_nBitRate;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;
};

bool RunAacSetup(const std::string& output, AacSetupChoice* choice);

// Installs the FLAC, Ogg Vorbis, WMA and AAC dialogs as the encoders' setup hooks (the MP3 dialog is
// one of the document dialogs the shell hands its document host: RunMp3EncodeDialog).
void InstallCodecSetupHooks();

}  // namespace codecsgui
