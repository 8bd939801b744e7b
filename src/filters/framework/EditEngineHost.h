#pragma once
// The file-level edit operations (CWaveUtils of the document library) that the processing driver
// and the batch run call. The document library sits above the filter library, so it registers its
// engine at start-up (SetEditEngine); without one every operation fails, and says so.
#include <cstdint>
#include <string>

class CWaveBuffer;

class IEditEngine {
 public:
  virtual ~IEditEngine() = default;
  // Copies a wave file (its own error box on failure); true when copied.
  virtual bool CopyWaveFile(const std::string& source, const std::string& destination);
  // Renames, or copies and deletes across devices: 0 when the file has its new name, else an error.
  virtual int RenameFile(const std::string& from, const std::string& to, bool showErrors);
  // Moves a wave file and its peak file to `target` (asking before replacing with `ask`); true on
  // success. `target` is updated when the user picks another name.
  virtual bool MoveWaveFile(const std::string& source, std::string& target, bool ask);
  // Writes [start, end) (end 0: to the end) of the source's sample data into `output` from
  // `outputOffset` bytes of its data on, creating the output when missing; true when all was written.
  virtual bool CopyRangeToFile(const std::string& source, const std::string& output, int64_t start, int64_t end,
                               int64_t outputOffset);
  // Multiplies [start, end) of the open buffer's file by the gain curve of `action` (1: a linear
  // ramp from g0 to g1) and writes the whole result to `output`; true when written.
  virtual bool ApplyGainCurve(CWaveBuffer& buffer, int64_t start, int64_t end, const std::string& output, int action,
                              double g0, double g1, double g2, double g3);
};

// The registered engine (a failing default until the document library installs its own).
IEditEngine& EditEngine();
// Installs an engine (not owned; null restores the default). Returns the previous one.
IEditEngine* SetEditEngine(IEditEngine* engine);
