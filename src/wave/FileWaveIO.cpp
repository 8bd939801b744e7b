/*
 * Maps the format tag of a wave header to a display name, the table GetFormatTagName uses by
 * default.
 */
#include "wave/FileWaveIO.h"

// The names are string literals, so the pointer stays valid and the caller frees nothing.
const char* CFileWaveIO::FormatTagName(int formatTag) {
  switch (formatTag) {
    case 1: return "Linear PCM";
    case 2: return "ADPCM";
    case 3: return "IEEE Float";
    case 6: return "A Law";
    case 7: return "Mu Law";
    case 16: return "OKI ADPCM";
    case 17: return "IMA ADPCM";
    case 21: return "Digidesign Studio";
    case 22: return "Digidesign Fix";
    case 48: return "Dolb AC2";
    case 49: return "GSM 610";
    case 59: return "Rockwell ADPCM";
    case 60: return "Rockwell Digitalk";
    case 64: return "G721 ADPCM";
    case 65: return "G728 CELP";
    case 80: return "MPEG";
    case 85: return "MP3";
    case 100: return "G726 ADPCM";
    case 101: return "G722 ADPCM";
    default: return "Unknown";
  }
}
