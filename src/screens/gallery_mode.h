// The galleries' data and the scene replay. Not built yet: no replay runs, so ending one does
// nothing.
#pragma once

void SceneMode_endReplay();
