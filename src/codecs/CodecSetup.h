#pragma once
// The option dialogs a Save As to FLAC or Ogg Vorbis shows before encoding, as hooks the user
// interface installs (as the WMA and AAC dialogs are). Without a hook the encoders use the settings
// record and the last tags without asking.
#include <functional>
#include <string>

#include "codecs/TuneRecord.h"

// What the "FLAC setup" dialog gives back on OK (it has stored the level and tags itself).
struct FlacSetupChoice {
  int level = 5;
  TuneRecord tags;
};
// What the "Ogg Vorbis Encoder Setup" dialog gives back on OK.
struct OggSetupChoice {
  int mode = 0;  // 0 VBR by quality, 1 ABR by bit rate
  double quality = 6;
  int bitRate = 128000;  // bit/s
  TuneRecord tags;
  // The format to encode, when known (0: a default chosen outside a save).
  int channels = 0;
  int sampleRate = 0;
};

// Whether the Vorbis encoder takes an average bit rate for a format: its range depends on the rate
// and channels (44.1 kHz stereo starts at 48 kbit/s, mono ends at 224 kbit/s). An unknown format
// (0) is judged as 44.1 kHz stereo.
bool OggBitRateAccepted(int channels, int sampleRate, int bitRate);

// Each dialog gets the output path and the choice to show; true on OK with the choice changed.
using FlacSetupDialog = std::function<bool(const std::string& outputPath, FlacSetupChoice* choice)>;
using OggSetupDialog = std::function<bool(const std::string& outputPath, OggSetupChoice* choice)>;
// Install a dialog (empty: none); the previous one is returned.
FlacSetupDialog SetFlacSetupDialog(FlacSetupDialog dialog);
OggSetupDialog SetOggSetupDialog(OggSetupDialog dialog);

// The Save As side: `choice` starts with the settings' values and the output's file title; with
// `ask` and a dialog installed the dialog is shown. False when the user cancelled (nothing may be
// written then).
bool AskFlacSetup(const std::string& outputPath, bool ask, FlacSetupChoice* choice);
bool AskOggSetup(const std::string& outputPath, bool ask, OggSetupChoice* choice);
