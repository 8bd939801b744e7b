/*
 * Lets callers create and read a click stage through CVxFilter alone.
 */
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/VoRaradStages.h"

namespace vorarad {

std::unique_ptr<CVxFilter> MakeClickStage() { return std::make_unique<CClickFilter>(); }

// The cast is unchecked, so stage must be a CClickFilter.
int32_t ClickStageTotal(const CVxFilter& stage) { return static_cast<const CClickFilter&>(stage).TotalFixed(); }

}  // namespace vorarad
