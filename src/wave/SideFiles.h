#pragma once
// Where the files the program keeps beside a wave file live.
#include <string>

// Where a side file of a wave file (its ".pkf" peak file, its ".ses" session) lives: beside the wave,
// "<path without extension><extension>", when the wave's folder is writable; else (a CD, a
// write-protected evidence share, another user's folder) in the private folder "sidefiles" of the
// user's cache folder, under a name keyed by the wave's full path. Opening a file therefore never
// needs write access to its folder.
std::string SideFileName(const std::string& wavePath, const std::string& extension);
// The folder side files of unwritable folders go to.
std::string SideFileCacheFolder();
