#pragma once
// The open-file dialog and files dropped on a window: both hand the page
// paths the user chose.
#include <functional>

#include "shell/windows.hpp"

namespace morva::shell {

// "plugin:dialog|open": the system's file chooser with the page's named
// extension filters; answers a path, a list of paths (multiple) or null.
void dialog_open(ShellWindow& caller, const Json& args, ServiceDone done);

// Test builds only: the next dialogs answer `answer` at once instead of
// showing the chooser (null shows it again). Nothing calls this in a
// release build, whose shell has no automation.
void set_dialog_answer_for_automation(Json answer);

// Local files dropped on the window's page from outside the program:
// `deliver` gets {"paths": [...], "position": {"x", "y"}} in page pixels.
// Drags that start inside the page stay the page's own.
void watch_file_drops(ShellWindow& w, std::function<void(const Json&)> deliver);

}  // namespace morva::shell
