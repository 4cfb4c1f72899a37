// The program keeps no settings: it reads none at start and writes none.
#pragma once

namespace velmor::gui {

// Points every settings store of the process where nothing can be read or
// written. Qt's file dialogs otherwise read their last folder, history and
// view from the settings that all Qt programs of the user share, and write
// them back when they close (~/.config/QtProject.conf; on Windows a registry
// key). The dialogs still remember the last folder and file while the program
// runs. Call it once the application object exists, before any window.
void KeepNoSettings();

} // namespace velmor::gui
