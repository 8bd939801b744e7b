#pragma once
// The burner backend over libburn: optical drives by their device paths (/dev/srN) and libburn's
// stdio:<file> pseudo-drives. A pseudo-drive is an overwritable medium (reported as disc type 9,
// DVD+RW): it takes data images only, and libburn refuses audio tracks and multisession writes on
// it with a failure, never with a quiet success.
#include <string>
#include <vector>

#include "cd/BurnerBackend.h"

namespace cd {

// Disc codes of the drive scan from an MMC profile number (0 or 0xffff: none or a pseudo-drive).
int DiscTypeFromProfile(int profile);

// The CD-Text packs (18 bytes each) that a disc-at-once write with these texts carries. Item 0 is
// the disc, item n track n. Built without a drive; empty when libburn refuses the texts.
struct CdTextItem {
  std::string performer, title;
};
std::vector<uint8_t> BuildCdTextPacks(const std::vector<CdTextItem>& items);

class LibburnBackend final : public IBurnerBackend {
 public:
  LibburnBackend();
  std::vector<FoundDevice> FindDevices() override;
  std::unique_ptr<IBurnerDevice> Open(const DriveLocator& drive, bool exclusive, BurnProgressFn progress,
                                      BurnError& error) override;
  void DownShut() override;
};

// Starts libburn once for the process; false when it cannot start.
bool EnsureLibburn();
// The newest message of libburn's queue at severity SORRY or worse (errno in `status`), and
// discards the rest; `fallback` when there is none.
BurnError TakeLibburnFailure(long exception, const std::string& fallback);

}  // namespace cd
