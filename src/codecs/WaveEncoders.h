#pragma once
// Saves of a wave file through FFmpeg's encoders: WMA (wmav1/wmav2 in an ASF file) and the
// compressed wave formats of Save As ("Microsoft Compressed Formats": the encoders FFmpeg's WAV
// muxer takes). Each writes under a temporary name beside the destination that replaces it only
// when the file is complete, and reports failure, a full disk and Cancel as failure.
#include <functional>
#include <string>
#include <vector>

#include "codecs/EncoderInterface.h"
#include "codecs/FfmpegEncoder.h"

class CWaveBuffer;

// ---- WMA

// The WMA codecs ("Windows Media Audio 1" and "2") with their constant bit-rate formats from a
// table of our own (rate, channels, bit rate) that the encoder accepts; with `vbr` the codecs have
// no formats (there are no variable bit-rate WMA encoders).
std::vector<EncoderCodecEntry> WmaCodecList(bool vbr);

// The "Choose WMA codec and quality level" dialog: shown with the stored indices and VBR choice,
// which it changes on OK; its result (IDOK, or -1 for Cancel). Installed by the user interface.
using WmaFormatDialog = std::function<int(int* codecIndex, int* formatIndex, int* vbr)>;
WmaFormatDialog SetWmaFormatDialog(WmaFormatDialog dialog);

// Saves `sourcePath` (opened through `source`, or a buffer of its own when null) as WMA with the
// codec and format of the settings ("WMACodecIdx", "WMAFormatIdx"), asking first with `ask`.
// 0 on success; 1 on failure (412 for a source the codec cannot take, 328 without the encoder), a
// full disk, Cancel of the dialog or of the progress (an existing output is left as it was).
int EncodeWmaFile(CWaveBuffer* source, const std::string& sourcePath, const std::string& outputPath, bool ask);

// ---- "Microsoft Compressed Formats"

class CDSEncoder {
 public:
  // Lists the encoders and their formats (once per process; later objects share the list).
  CDSEncoder();
  const std::vector<EncoderCodecEntry>& Codecs() const { return *m_Codecs; }
  // Encodes `sourcePath` into a wave file at `destinationPath` with that encoder and format. 0; -1
  // for an index outside the lists or a source it cannot read, a write error or Cancel (message
  // shown for a write error; an existing destination is left as it was).
  int EncodeFile(int formatIndex, const std::string& sourcePath, const std::string& destinationPath, int codecIndex);

 private:
  const std::vector<EncoderCodecEntry>* m_Codecs;
};

// The FFmpeg settings behind entry (codec, format) of CDSEncoder's list; false when out of range.
bool CompressedWaveSettings(int codecIndex, int formatIndex, FfmpegEncodeSettings* settings);
