#pragma once
// Filter types that the program opens by type outside the command table (tool windows that are
// filter dialogs, the library's phono pre-amp button).
inline constexpr int kPhonoPreampType = 57;
inline constexpr int kForensicClipperType = 71;
inline constexpr int kRemoveSilenceType = 72;
