#pragma once
// The user's data folder: where the settings store and the log file live.
// $XDG_DATA_HOME/<app folder>, else $HOME/.local/share/<app folder>, else ./<app folder>;
// SetDataDir() moves it (a setting or a command-line option), SetDataDir("") goes back.
#include <string>

namespace engine {

std::string DataDir();
void SetDataDir(const std::string& path);
// The folder name under the XDG data home ("tunequiz" unless changed).
void SetAppFolderName(const std::string& name);
// DataDir() joined with a file name.
std::string DataPath(const std::string& fileName);

}  // namespace engine
