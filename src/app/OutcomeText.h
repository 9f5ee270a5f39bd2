#pragma once
// The one place where the outcome of a page action becomes the text the user
// sees (CP932, like every engine text). Both the window and the headless node
// show these; an empty text means there is nothing to tell.
#include "app/ActionOutcome.h"

#include <string>

std::string OutcomeText(const ActionOutcome& outcome);
