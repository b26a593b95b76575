// Compressed streams over zlib: ZLI inflates, ZLO deflates, MLS reads compressed scenario text
// ("VarneScenario" followed by a zlib stream) and seeks by inflating again from the start.
#pragma once

void ZliStream_register();
void ZloStream_register();
void MlsStream_register();
