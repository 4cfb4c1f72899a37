#include "MainWindow.h"

#include <exception>
#include <string>
#include <string_view>

#include "AppInfo.h"
#include "ErrorBox.h"
#include "KeyboardLayout.h"
#include "velmor/Errors.h"

namespace velmor::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"TForm1";

// The window's font as designed: "MS Sans Serif", 11 pixels high (8 points at
// 96 pixels per inch), default character set.
HFONT CreateDesignFont() {
    return CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

// One control of the layout. Positions are in pixels relative to the parent's
// client area; a button's parent is its group.
struct ControlDesign {
    HWND TForm1::*field;
    const wchar_t* className;
    ControlId id;
    HWND TForm1::*group; // the group that holds the control, or none
    int left;
    int top;
    int width;
    int height;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
};

constexpr DWORD kLabelStyle = SS_LEFT | SS_NOPREFIX;
constexpr DWORD kEntryStyle = WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD kGroupStyle = BS_GROUPBOX;
constexpr DWORD kButtonStyle = WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY;

// In creation order, which is also the order of the Tab key: offsetEntry,
// dataCompress, dataDecompress, sizeEntry, mapCompress, mapDecompress. Labels size themselves to
// their captions; their width and height here are replaced by the caption's.
constexpr ControlDesign kLayout[] = {
    {&TForm1::offsetLabel, L"STATIC", kOffsetLabel, nullptr, 32, 40, 31, 13, L"Offset:", kLabelStyle, 0},
    {&TForm1::sizeLabel, L"STATIC", kSizeLabel, nullptr, 32, 72, 23, 13, L"Size:", kLabelStyle, 0},
    {&TForm1::offsetEntry, L"EDIT", kOffsetEntry, nullptr, 72, 32, 121, 21, L"$0", kEntryStyle,
     WS_EX_CLIENTEDGE},
    {&TForm1::dataGroup, L"BUTTON", kDataGroup, nullptr, 32, 112, 185, 89, L"Work with Data", kGroupStyle, 0},
    {&TForm1::dataCompress, L"BUTTON", kDataCompress, &TForm1::dataGroup, 40, 16, 113, 25, L"Compress",
     kButtonStyle, 0},
    {&TForm1::dataDecompress, L"BUTTON", kDataDecompress, &TForm1::dataGroup, 40, 48, 113, 25, L"Decompress",
     kButtonStyle, 0},
    {&TForm1::sizeEntry, L"EDIT", kSizeEntry, nullptr, 72, 64, 121, 21, L"$1", kEntryStyle, WS_EX_CLIENTEDGE},
    {&TForm1::mapGroup, L"BUTTON", kMapGroup, nullptr, 32, 216, 185, 89, L"Work with Map", kGroupStyle, 0},
    {&TForm1::mapCompress, L"BUTTON", kMapCompress, &TForm1::mapGroup, 40, 16, 113, 25, L"Compress",
     kButtonStyle, 0},
    {&TForm1::mapDecompress, L"BUTTON", kMapDecompress, &TForm1::mapGroup, 40, 48, 113, 25, L"Decompress",
     kButtonStyle, 0},
};

// The size of a label's caption in font, as a label that sizes itself to its
// caption takes it.
SIZE CaptionSize(HWND label, HFONT font, const wchar_t* caption) {
    HDC dc = GetDC(label);
    const HGDIOBJ old = SelectObject(dc, font);
    RECT rect{0, 0, 0, 0};
    DrawTextW(dc, caption, -1, &rect, DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    // The main icon of the program's resources; none in a program without it.
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    // A second window in the same process finds the class registered already.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Exception(ErrorCode::Window, "Cannot register the window class");
}

} // namespace

TForm1::TForm1(HINSTANCE instance) {
    RegisterWindowClass(instance, &TForm1::WindowProc);
    font_ = CreateDesignFont();
    // Resizable, with system menu, minimise and maximise boxes; no menu bar.
    handle_ = CreateWindowExW(0, kWindowClass, kAppTitle, WS_OVERLAPPEDWINDOW, kOuterGeometry.left,
                              kOuterGeometry.top, kOuterGeometry.width, kOuterGeometry.height, nullptr,
                              nullptr, instance, this);
    if (handle_ == nullptr) {
        DeleteObject(font_);
        throw Exception(ErrorCode::Window, "Cannot create the window");
    }
    try {
        CreateControls(instance);
    } catch (...) {
        destroying_ = true;
        DestroyWindow(handle_);
        DeleteObject(font_);
        throw;
    }
    PrepareKeyboardInput();
}

TForm1::~TForm1() {
    destroying_ = true;
    if (handle_ != nullptr) DestroyWindow(handle_);
    if (font_ != nullptr) DeleteObject(font_);
}

void TForm1::CreateControls(HINSTANCE instance) {
    for (const ControlDesign& design : kLayout) {
        int left = design.left;
        int top = design.top;
        if (design.group != nullptr) {
            // A button stands at its place inside its group's frame; the
            // group's client area is its whole rectangle.
            RECT group;
            GetWindowRect(this->*design.group, &group);
            MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&group), 2);
            left += group.left;
            top += group.top;
        }
        HWND control = CreateWindowExW(
            design.exStyle, design.className, design.text, WS_CHILD | WS_VISIBLE | design.style, left, top,
            design.width, design.height, handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.id)),
            instance, nullptr);
        if (control == nullptr) throw Exception(ErrorCode::Window, "Cannot create the window");
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        if (design.className == std::wstring_view(L"STATIC")) {
            const SIZE size = CaptionSize(control, font_, design.text);
            SetWindowPos(control, nullptr, 0, 0, size.cx, size.cy,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (design.className == std::wstring_view(L"EDIT")) {
            // The entries take any text of any length; the command reads it
            // as typed.
            SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
        }
        this->*design.field = control;
    }
}

void TForm1::Show(int showCommand) {
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
    SetFocus(offsetEntry);
}

bool TForm1::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && IsButton(msg.hwnd)) {
        SendMessageW(handle_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(msg.hwnd), BN_CLICKED),
                     reinterpret_cast<LPARAM>(msg.hwnd));
        return true;
    }
    // Tab, Shift+Tab and the arrow keys move the focus among the controls;
    // Space on a button clicks it.
    return IsDialogMessageW(handle_, &msg) != FALSE;
}

void TForm1::DecompressClick(HWND Sender) {
    Commands().Decompress(Sender == mapDecompress ? block::Kind::Map : block::Kind::Data);
}

void TForm1::CompressClick(HWND Sender) {
    Commands().Compress(Sender == mapCompress ? block::Kind::Map : block::Kind::Data);
}

void TForm1::PrepareKeyboardInput() { keyboardLayout_.emplace(); }

bool TForm1::IsButton(HWND control) const noexcept {
    return control != nullptr && (control == mapCompress || control == mapDecompress ||
                                  control == dataCompress || control == dataDecompress);
}

frame::TCommandFrame& TForm1::Commands() const {
    if (commands_ == nullptr)
        throw Exception(ErrorCode::Internal, "No command frame is attached to the window");
    return *commands_;
}

template <typename Handler> void TForm1::RunClick(Handler handler) noexcept {
    // The counterpart of a message loop's default exception handler: the
    // message goes to the error box and the window goes on taking clicks. No
    // exception may pass back through the system's window procedure.
    try {
        handler();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            ShowErrorBox(handle_, FailureMessage(failure));
        } catch (...) {
            MessageBoxW(handle_, L"Out of memory.", kAppTitle, MB_OK | MB_ICONERROR);
        }
    }
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TForm1*>(create->lpCreateParams);
        form->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = handle_;
    switch (message) {
    case WM_COMMAND: {
        const auto control = reinterpret_cast<HWND>(lParam);
        if (!IsButton(control)) break;
        switch (HIWORD(wParam)) {
        case BN_CLICKED:
            if (control == dataCompress || control == mapCompress)
                RunClick([this, control] { CompressClick(control); });
            if (control == dataDecompress || control == mapDecompress)
                RunClick([this, control] { DecompressClick(control); });
            return 0;
        case BN_SETFOCUS:
            // The focused button looks like the default one: Enter clicks it.
            SendMessageW(control, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            return 0;
        case BN_KILLFOCUS:
            SendMessageW(control, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            return 0;
        default:
            break;
        }
        break;
    }
    case WM_ACTIVATE:
        // Back in the window, the focus returns to the control that had it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(handle_, focus)) lastFocus_ = focus;
            if (keyboardLayout_) keyboardLayout_->WindowDeactivated();
        } else {
            // The layout switches once the window holds the focus, which the
            // default handling gives it.
            const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
            if (keyboardLayout_) keyboardLayout_->WindowActivated();
            return result;
        }
        break;
    case WM_SETFOCUS:
        SetFocus(lastFocus_ != nullptr ? lastFocus_ : offsetEntry);
        return 0;
    case WM_DESTROY:
        // Closing the window ends the program, unless the window goes with
        // its owner object.
        if (!destroying_) PostQuitMessage(0);
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        handle_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int RunMessageLoop(TForm1& form) {
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return 1;
        if (form.PreTranslateMessage(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace velmor::win32
