// The blur a motion player is drawn through: the player drawn into an off-screen target, blurred
// there in four passes of the effect ".\data\shader\blur.fx" (horizontal and vertical at a spread
// of 3.5, then at 1.0) and drawn back over the screen, fading as the amount grows. Without a
// motion device nothing is drawn; without the effect, or at an amount of 0 or less, the player is
// drawn as it is.
#pragma once

// Loads the effect (a missing or bad file leaves the blur out, logged) and hears the drawing
// device's loss and reset. Start-up.
void Blur_init();
void Blur_drawPlayer(void* player, float amount);
// Tests: the effect and targets released, the listener removed.
void Blur_resetForTests();
