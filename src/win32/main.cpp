// Start-up of the Windows program: the common controls, the main window and
// the command frame, which live until the window is closed.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>

#include <exception>

#include "AppInfo.h"
#include "ErrorBox.h"
#include "MainWindow.h"
#include "Win32FrontEnd.h"
#include "frame/CommandFrame.h"
#include "frame/StandardOutputLines.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // Version 6 of the common controls, which the manifest asks for, draws
    // the buttons, entries and groups in the system's visual style.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The bit writer's overrun lines go to standard output, where one is given.
    velmor::SetOverrunOutput(&velmor::frame::StandardOutput());
    try {
        velmor::win32::TForm1 Form1(instance);
        velmor::win32::Win32FrontEnd frontEnd(Form1.Handle(), Form1.offsetEntry, Form1.sizeEntry);
        velmor::frame::TCommandFrame commands(frontEnd);
        Form1.SetCommandFrame(commands);
        Form1.Show(showCommand);
        return velmor::win32::RunMessageLoop(Form1);
    } catch (...) {
        velmor::win32::ShowErrorBox(nullptr, velmor::win32::FailureMessage(std::current_exception()));
        return 1;
    }
}
