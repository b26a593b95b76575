// Opening scenario and script sources: the reader the scenario converter and the script
// compiler share.
#pragma once
#include <string>
#include <vector>

struct StreamIO;

// Tries the path with its extension replaced by "vx" (UTF-8), "mls" (the compressed container
// holding code page 932 text), "txt" (code page 932), then the path as given (code page 932).
// Returns the first stream that opens and sets openedPath to its path; null and an empty
// openedPath when none opens.
StreamIO* ScenarioConv_OpenInput(const std::u16string& path, std::u16string* openedPath);
// The names ScenarioConv_OpenInput tries, in its order.
std::vector<std::u16string> ScenarioConv_InputNames(const std::u16string& path);
