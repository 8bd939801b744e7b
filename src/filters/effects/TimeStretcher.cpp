/*
 * Forwards the effects' calls to one owned SoundTouch object, limiting the channel count and the
 * rate before they become unsigned.
 */
#include "filters/effects/TimeStretcher.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>

CTimeStretcher::CTimeStretcher() : m_library(std::make_unique<soundtouch::SoundTouch>()) {}

// Defined here, where SoundTouch is a complete type, because unique_ptr needs that to delete it.
CTimeStretcher::~CTimeStretcher() = default;

void CTimeStretcher::SetChannels(int channels) {
  m_channels = std::clamp(channels, 1, 2);
  m_library->setChannels(static_cast<unsigned>(m_channels));
}

void CTimeStretcher::SetSampleRate(int rate) { m_library->setSampleRate(static_cast<unsigned>(std::max(rate, 1))); }

void CTimeStretcher::SetTempo(double tempo) { m_library->setTempo(tempo); }

void CTimeStretcher::SetPitchOctaves(double octaves) { m_library->setPitchOctaves(octaves); }

void CTimeStretcher::SetPitchSemiTones(double semitones) { m_library->setPitchSemiTones(semitones); }

void CTimeStretcher::Clear() { m_library->clear(); }

void CTimeStretcher::PutSamples(const float* samples, unsigned frames) {
  if (frames > 0) m_library->putSamples(samples, frames);
}

// The count is in frames, so out needs room for maxFrames times the channel count floats.
unsigned CTimeStretcher::ReceiveSamples(float* out, unsigned maxFrames) {
  return m_library->receiveSamples(out, maxFrames);
}

void CTimeStretcher::Flush() { m_library->flush(); }
