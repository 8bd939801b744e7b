#pragma once
// The ALSA side of CMMEAudio: one worker thread per direction. The play worker writes each queued
// header with snd_pcm_writei and, once ALSA has taken all of it, posts MM_WOM_DONE to the main
// window; the record worker fills headers with snd_pcm_readi and posts MM_WIM_DATA (an overrun,
// while every header waits on the main thread, is recovered and what it lost counted). Every call on
// a PCM handle happens on its worker; the main thread only queues headers and requests pause,
// restart and reset, so the PCM is never used from two threads at once.
#include <memory>
#include <string>

#include "devices/AlsaSound.h"

// `playPcm` / `recordPcm` name the PCMs to open ("null", "file:'/tmp/x.raw',raw"); empty: the
// devices chosen by SetDeviceName, else by SetOutputDevice / SetInputDevice (the ALSA list, -1
// "default").
std::unique_ptr<IWaveBackend> MakeAlsaBackend(const std::string& playPcm = {}, const std::string& recordPcm = {});
