// The message log. Not built yet: nothing is recorded, so there is nothing to reset.
#pragma once

void MessageLog_reset();
