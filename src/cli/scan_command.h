/*
 * Declares the scan command's entry point, which runs with a command context.
 */
#pragma once

#include "cli/command.h"

namespace kalmor::cli {

int RunScan(TCommandContext& context);

}  // namespace kalmor::cli
