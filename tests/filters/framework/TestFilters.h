#pragma once
// Moved to tests/support, where the dialog tests use them too.
#include "support/TestFilters.h"
