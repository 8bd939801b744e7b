#pragma once
// The pages of the Preferences sheet, in the sheet's order. Windows of every subsystem open the
// sheet at a page, and each page's maker registers under its name, so a page number is never
// written out.
namespace resources {

enum PreferencePage : int {
  kGeneralPage = 0,
  kSoundCardPage = 1,
  kDisplayPage = 2,
  kSpectrogramPage = 3,
  kMp3EncoderPage = 4,
  kCddbPage = 5,
  kCdRipOptionsPage = 6,
  kTuneLibraryPage = 7,
  kHistogramPage = 8,
  kWebServicesPage = 9,
};

}  // namespace resources
