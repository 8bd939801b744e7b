// Qt keeps fontconfig and freetype caches for the life of the process; they are not leaks of the
// CD windows.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libfreetype\nleak:libdbus-1\n";
}
