#pragma once
// The two ways the program makes a file, so that every writer agrees on who may read it. Files the
// user keeps (recordings, saved, converted and exported files, playlists, the library) are created
// 0666 less the umask, as the user's other programs make theirs; settings, session, working and key
// files are private to the user (0600). A working file renamed over a file the user keeps first
// takes that file's mode (SetSavedFileMode in platform/Paths.h).
#include <filesystem>
#include <string>

namespace platform {

// Open for writing with O_CREAT|O_CLOEXEC plus `flags` (O_EXCL, O_TRUNC, O_RDWR ...); the
// descriptor, or -1 with errno set. A private file that existed with a wider mode is made private.
int CreateUserFile(const std::filesystem::path& path, int flags);
int CreatePrivateFile(const std::filesystem::path& path, int flags);

// Writes `data` to a private file (0600) through a temporary file renamed over it, as
// WriteFileAtomically does for files the user keeps. False on any failure.
bool WritePrivateFileAtomically(const std::filesystem::path& path, const std::string& data);

// Makes every missing folder of `folder` with the mode the umask gives (folders the user sees: the
// data folder, WaveFiles, the library folder). True when it is a folder afterwards; errno tells why
// when false.
bool CreateUserFolders(const std::filesystem::path& folder);

}  // namespace platform
