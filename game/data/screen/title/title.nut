// The sample title's script: the logo on the first opening of a run only, and the buttons the
// title class leaves to its document: Start plays the story, the others open their screens.
local logo = document.getElementById("logo")

function onLoad() {}
function showLogo() { logo.setAttribute("hidden", false) }
function showTitle() { logo.setAttribute("hidden", true) }
function restoreAS() { showTitle() }
function restoreScene() { showTitle() }
function cancel() {}

start_btn <- { onClick = function() { VarneSystem.playLabel("varnescenario") } }
config_btn <- { onClick = function() { VarneSystem.openDialog("config") } }
extra_btn <- { onClick = function() { VarneSystem.openDialog("extra") } }
as_btn <- { onClick = function() { VarneSystem.openDialog("as") } }
