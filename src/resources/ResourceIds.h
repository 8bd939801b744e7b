#pragma once
// Command, dialog, control and bitmap ids with their numbers. Each subsystem keeps its own in
// ids/<folder>.h as `inline constexpr unsigned ID_... = N;`.
#include "resources/AllIds.inc"
