// Motion-character support. There is no motion-character player here (its paths fall back to
// pictures); the blur shader it would load is not needed.
#pragma once

void Blur_init();
