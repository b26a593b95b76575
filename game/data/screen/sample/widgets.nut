// The widget sample's script: a click on the "go" button slides the panel to the right over
// half a second and hides the pulse of the included badge (found through the include's id).
local panel = document.getElementById("panel")
local pulse = document.getElementById("badge#pulse")

go <- {
  onClick = function() {
    Tweener.addTween(panel, {x = 200, time = 0.5, transition = "easeOutQuad"})
    pulse.setAttribute("hidden", true)
  }
}
