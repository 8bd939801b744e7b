#pragma once
// Makers and read-outs of the VO Rarad chain's impulse and continuous noise stages. They live in
// their own units so that no unit of the chain has to see both stage classes at once.
#include <cstdint>
#include <memory>

class CVxFilter;

namespace vorarad {

std::unique_ptr<CVxFilter> MakeClickStage();
// The stage's running total of fixed clicks.
int32_t ClickStageTotal(const CVxFilter& stage);

std::unique_ptr<CVxFilter> MakeNoiseStage();
// The mean gain of the stage's last frame (1.0 outside a run).
double NoiseStageMeanGain(const CVxFilter& stage);

}  // namespace vorarad
