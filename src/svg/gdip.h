// The vector drawing of SVG frames. Not built yet: starting and stopping it does nothing.
#pragma once

void Gdip_startup();
void Gdip_shutdown();
