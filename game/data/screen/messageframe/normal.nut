// The message frame's script: the click-wait mark blinks, fading out and back in again, each
// half in 0.4 s, for as long as the frame is shown.
local mark = document.getElementById("waitmark")

function fadeOut() {
  Tweener.addTween(mark, {alpha = 0.15, time = 0.4, transition = "easeInOutQuad", onComplete = fadeIn})
}

function fadeIn() {
  Tweener.addTween(mark, {alpha = 1.0, time = 0.4, transition = "easeInOutQuad", onComplete = fadeOut})
}

function onStart() {
  fadeOut()
}
