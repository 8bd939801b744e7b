// A stand-in for a command-line encoder: records its arguments, one per line, in the file named by
// VX_STUB_RECORD, writes "encoded" into its last argument when VX_STUB_WRITE_LAST is set, and exits
// with the code in VX_STUB_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("VX_STUB_RECORD")) {
    if (FILE* f = std::fopen(record, "wb")) {
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  if (std::getenv("VX_STUB_WRITE_LAST") && argc > 1) {
    if (FILE* f = std::fopen(argv[argc - 1], "wb")) {
      std::fputs("encoded", f);
      std::fclose(f);
    }
  }
  const char* code = std::getenv("VX_STUB_EXIT");
  return code ? std::atoi(code) : 0;
}
