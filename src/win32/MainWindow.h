// The main window TForm1: two entries, Offset and Size, and two groups of two
// buttons that run the commands of the command frame. The window only wires
// its controls to the frame; the commands themselves live in the frame.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <optional>

#include "KeyboardLayout.h"
#include "frame/CommandFrame.h"

namespace velmor::win32 {

// The window's outer rectangle, frame included, as designed: not centred.
struct OuterGeometry {
    int left;
    int top;
    int width;
    int height;
};
inline constexpr OuterGeometry kOuterGeometry{252, 164, 327, 480};

// The controls' identifiers, which WM_COMMAND carries.
enum ControlId : int {
    kOffsetLabel = 100,
    kSizeLabel,
    kOffsetEntry,
    kDataGroup,
    kDataCompress,
    kDataDecompress,
    kSizeEntry,
    kMapGroup,
    kMapCompress,
    kMapDecompress,
};

class TForm1 {
public:
    // Creates the window, hidden, with all its controls, and runs PrepareKeyboardInput.
    // Throws Exception when the system refuses the window or a control.
    explicit TForm1(HINSTANCE instance);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The frame whose commands the buttons run; it must outlive the window's
    // last click.
    void SetCommandFrame(frame::TCommandFrame& commands) noexcept { commands_ = &commands; }

    HWND Handle() const noexcept { return handle_; }
    // Shows the window (showCommand as wWinMain received it) with the focus
    // on the first entry.
    void Show(int showCommand);

    // Gives the window's keys their meaning before the dialog manager moves
    // the focus with Tab and the arrow keys: Enter on a focused button clicks
    // it, as Space does. Returns true when msg has been handled.
    bool PreTranslateMessage(MSG& msg);

    // The controls, named after what they do, in the order the window creates
    // them; their identifiers are the ControlId values above. The buttons stand inside their groups' frames
    // as siblings of the groups, so that their clicks come to the window.
    HWND offsetLabel = nullptr;
    HWND sizeLabel = nullptr;
    HWND offsetEntry = nullptr;
    HWND dataGroup = nullptr;
    HWND dataCompress = nullptr;
    HWND dataDecompress = nullptr;
    HWND sizeEntry = nullptr;
    HWND mapGroup = nullptr;
    HWND mapCompress = nullptr;
    HWND mapDecompress = nullptr;

    // Decompress, run by both "Decompress" buttons: the map group for
    // mapDecompress, the data group otherwise. Failures propagate.
    void DecompressClick(HWND Sender);
    // Compress, run by both "Compress" buttons: the map group for mapCompress,
    // the data group otherwise. Failures propagate.
    void CompressClick(HWND Sender);
    // Runs once all controls exist: loads the US English layout, which the
    // window switches to whenever it is active (see UsKeyboardLayout).
    void PrepareKeyboardInput();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls(HINSTANCE instance);
    bool IsButton(HWND control) const noexcept;
    frame::TCommandFrame& Commands() const;
    // Runs a click's handler; a failure that escapes it is shown in the error
    // box, and the window carries on.
    template <typename Handler> void RunClick(Handler handler) noexcept;

    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND lastFocus_ = nullptr;
    bool destroying_ = false;
    frame::TCommandFrame* commands_ = nullptr;
    std::optional<UsKeyboardLayout> keyboardLayout_;
};

// Runs the message loop of the program until the window is closed; returns
// the exit code.
int RunMessageLoop(TForm1& form);

} // namespace velmor::win32
