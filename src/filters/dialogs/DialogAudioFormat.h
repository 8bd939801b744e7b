#pragma once
// The sample rate and channel count a filter dialog shows times and frequencies against: the file
// of the active audio view, else the transport's current play buffer (its record buffer for the
// dialogs that listen to the input), else 44100 Hz with 2 channels. Read each time a dialog fills
// its controls.
struct DialogAudioFormat {
  int sampleRate;
  int channels;
};
DialogAudioFormat FilterDialogAudioFormat(bool fromRecordBuffer = false);
