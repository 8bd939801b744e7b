/*
 * Keeps one replaceable setup dialog each for FLAC and Ogg and asks it for the choices of an
 * output file. The Set functions install a dialog and return the previous one, so a caller can
 * restore it; both Ask functions share one template and one lock.
 */
#include "codecs/CodecSetup.h"

#include <vorbis/vorbisenc.h>

#include <mutex>

#include "wave/GlobalHelpers.h"

namespace {

std::mutex g_SetupLock;
FlacSetupDialog g_FlacDialog;
OggSetupDialog g_OggDialog;

template <typename Dialog, typename Choice>
bool Ask(const Dialog& slot, const std::string& outputPath, bool ask, Choice* choice) {
  // Done before the early return, so an empty title is filled from the file name even when no
  // dialog is shown.
  if (choice->tags.Title.empty()) choice->tags.Title = GetFileTitlePart(outputPath);
  if (!ask) return true;
  Dialog dialog;
  {
    std::lock_guard lock(g_SetupLock);
    // Copied under the lock but called after it is released: a dialog may stay open long, and one
    // that called a Set function would otherwise deadlock.
    dialog = slot;
  }
  // With no dialog installed the choices are accepted as they stand.
  return !dialog || dialog(outputPath, choice);
}

}  // namespace

FlacSetupDialog SetFlacSetupDialog(FlacSetupDialog dialog) {
  std::lock_guard lock(g_SetupLock);
  std::swap(dialog, g_FlacDialog);
  return dialog;
}

OggSetupDialog SetOggSetupDialog(OggSetupDialog dialog) {
  std::lock_guard lock(g_SetupLock);
  std::swap(dialog, g_OggDialog);
  return dialog;
}

bool AskFlacSetup(const std::string& outputPath, bool ask, FlacSetupChoice* choice) {
  return Ask(g_FlacDialog, outputPath, ask, choice);
}

bool OggBitRateAccepted(int channels, int sampleRate, int bitRate) {
  // If either value is missing, both are replaced: mono with rate 0 is tried as stereo at 44100.
  if (channels <= 0 || sampleRate <= 0) {
    channels = 2;
    sampleRate = 44100;
  }
  if (bitRate <= 0) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  // A trial setup with the nominal rate alone, as -1 leaves maximum and minimum unset. The info is
  // cleared whether or not it succeeds.
  const bool accepted = vorbis_encode_setup_managed(&info, channels, sampleRate, -1, bitRate, -1) == 0;
  vorbis_info_clear(&info);
  return accepted;
}

bool AskOggSetup(const std::string& outputPath, bool ask, OggSetupChoice* choice) {
  return Ask(g_OggDialog, outputPath, ask, choice);
}
