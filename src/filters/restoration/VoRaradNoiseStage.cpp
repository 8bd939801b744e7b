/*
 * Creates the continuous noise stage and reads its gain behind the base filter type.
 */
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/VoRaradStages.h"

namespace vorarad {

std::unique_ptr<CVxFilter> MakeNoiseStage() { return std::make_unique<CContNoiseFilter>(); }

// The downcast is unchecked, so the stage must be a CContNoiseFilter, as MakeNoiseStage creates.
double NoiseStageMeanGain(const CVxFilter& stage) { return static_cast<const CContNoiseFilter&>(stage).m_dMeanGain; }

}  // namespace vorarad
