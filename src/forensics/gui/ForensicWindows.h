#pragma once
// The forensic tool windows under their command keys and their filter dialogs under their filter
// types: the shell passes its tool-window registration, so that its commands open them.
#include <functional>

#include "resources/Commands.h"

class QWidget;

using ForensicToolRegistrar =
    std::function<void(resources::ToolWindowKey key, std::function<QWidget*(QWidget* parent)> maker)>;
void RegisterForensicToolWindows(const ForensicToolRegistrar& registerTool);
