/*
 * Connects the Win32 window to the shared WindowModel. WindowProc finds the object through the
 * create parameter, and HandleMessage sends each message to a handler, while the model drives jobs
 * on the JobWorker. The worker's start and finish callbacks run on the worker thread and reach the
 * window's thread through PostToWindow, a locked queue drained one call per posted message. List
 * changes come in through observers that post one merged message, and close and destroy both call
 * Shutdown before the window goes away.
 */
#include "ui/win32/main_window.h"

#include <utility>

#include "base/wide_text.h"
#include "model/report_tabs.h"
#include "ui/survey_status.h"
#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TolvaneMainWindow";

// The time of day the status line gives for a survey.
TimeOfDay Now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond};
}

}  // namespace

// model_ is built before worker_ (member order), and both worker callbacks only post work, because
// they run on the worker thread and must not touch controls.
MainWindow::MainWindow(WindowLogic& logic, GuiAnchor& anchor, std::string versionText)
    : logic_(logic),
      anchor_(anchor),
      versionText_(std::move(versionText)),
      model_(logic, *this, Now, "\r\n"),
      worker_(
          [this](const std::string& caption) {
            PostToWindow([this, caption] { model_.OnJobStarted(caption); });
          },
          [this] {
            PostToWindow([this] {
              // The lists first: once the model says the job is over, they show what it did.
              RefreshLists();
              model_.OnJobFinished();
            });
          }) {
  // tabsState_ follows kReportTabs index for index, which is also the order of the tab control's
  // items, so a tab index selects its Tab.
  for (size_t i = 0; i < model::kReportTabs.size(); ++i) {
    tabsState_[i].listId = model::kReportTabs[i].listId;
  }
}

// Shutdown is called on each of the close, destroy and destruction paths; hwnd_ is already null
// here when WM_DESTROY ran.
MainWindow::~MainWindow() {
  model_.Shutdown();
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (font_ != nullptr) DeleteObject(font_);
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
}

bool MainWindow::Create(HINSTANCE instance, int showCommand) {
  instance_ = instance;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &MainWindow::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kAppIconId));
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  // A second window in the same process finds the class registered, which is not a failure.
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }
  // Passing this as the create parameter lets WindowProc set hwnd_ at WM_NCCREATE, so hwnd_ is
  // valid before CreateWindowExW returns and is used below instead of created.
  const HWND created = CreateWindowExW(
      WS_EX_APPWINDOW, kClassName, L"Tolvane", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (created == nullptr) return false;
  // Sized once the window knows its monitor's DPI, within that monitor's work area.
  const SIZE size = InitialSize(GetDpiForWindow(hwnd_));
  SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
  // The first survey is queued only after the window is visible.
  model_.Start();
  return true;
}

HWND MainWindow::ListView(int listId) const {
  for (const Tab& tab : tabsState_) {
    if (tab.listId == listId) return tab.list;
  }
  return nullptr;
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages sent before WM_NCCREATE find no pointer yet and go to DefWindowProcW below.
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = static_cast<MainWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Returning -1 makes CreateWindowExW fail and return null.
    case WM_CREATE: return OnCreate() ? 0 : -1;
    case WM_SIZE: Layout(); return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const UINT dpi = hwnd_ != nullptr ? GetDpiForWindow(hwnd_) : USER_DEFAULT_SCREEN_DPI;
      // The minimum track size scales with DPI: at 144 DPI, 420 becomes 630 and 260 becomes 390
      // pixels.
      info->ptMinTrackSize.x = MulDiv(420, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
      info->ptMinTrackSize.y = MulDiv(260, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
      return 0;
    }
    case WM_DPICHANGED: {
      // The font is replaced first, so Layout sizes the status line with the new fontHeight_.
      ApplyFont(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_SETTINGCHANGE:
      // The message font follows the desktop's settings.
      if (wParam == SPI_SETNONCLIENTMETRICS) {
        ApplyFont(GetDpiForWindow(hwnd_));
        Layout();
      }
      break;
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of system command values itself, so they are masked off
      // before comparing.
      if ((wParam & 0xFFF0) == kAboutCommand) {
        ShowAbout();
        return 0;
      }
      break;
    case WM_INITMENUPOPUP: OnInitMenuPopup(reinterpret_cast<HMENU>(wParam)); return 0;
    case WM_DEVICECHANGE: OnDeviceChange(wParam, lParam); return TRUE;
    case WM_TIMER: OnTimer(wParam); return 0;
    case kPostedCallMessage: RunPostedCall(); return 0;
    case kGuiCallMessage: anchor_.call.RunPending(); return 0;
    // The flag is cleared before refreshing, so a change made during the refresh posts a new
    // message.
    case kListsChangedMessage:
      listsChangePosted_ = false;
      RefreshLists();
      return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

bool MainWindow::OnCreate() {
  anchor_.window = hwnd_;
  CreateControls();
  CreateMenus();
  // The system menu's About item, after a separator.
  if (HMENU system = GetSystemMenu(hwnd_, FALSE)) {
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, kAboutCommand, L"&About Tolvane...");
  }
  RegisterDeviceEvents();

  // Every change of a list is posted once until the window has shown it.
  for (const model::ReportTab& tab : model::kReportTabs) {
    logic_.state().ListById(tab.listId)->SetObserver([this] {
      // The observer may fire on the worker thread; exchange lets only the first change post, and
      // later ones add nothing until the message clears the flag.
      if (!listsChangePosted_.exchange(true)) PostMessageW(hwnd_, kListsChangedMessage, 0, 0);
    });
  }
  return true;
}

LRESULT MainWindow::OnNotify(const NMHDR& header) {
  if (header.idFrom == static_cast<UINT_PTR>(kTabControlId) && header.code == TCN_SELCHANGE) {
    ShowTab(CurrentTab());
    return 0;
  }
  const int listId = static_cast<int>(header.idFrom);
  // Only these three lists act on a row; the fourth list ignores double-clicks and Enter.
  const bool actionList = listId == model::kFido2ListId || listId == model::kU2fListId ||
                          listId == model::kHardwareListId;
  if (header.code == NM_DBLCLK && actionList) {
    model_.OnListDoubleClicked(listId, reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
    return 0;
  }
  // Enter acts on the focused row as a double-click does.
  if (header.code == NM_RETURN && actionList) {
    // A start of -1 searches from the first item; with no focused row the result is -1, which goes
    // to the model unchanged.
    const int row = static_cast<int>(
        SendMessageW(header.hwndFrom, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    model_.OnListDoubleClicked(listId, row);
    return 0;
  }
  return 0;
}

void MainWindow::OnCommand(UINT id, UINT code) {
  switch (id) {
    case kCancelButtonId:
      if (code == BN_CLICKED) model_.OnCancelClicked();
      break;
    case kSaveReportCommand: SaveReport(); break;
    case kCopyCommand: CopySelection(); break;
    case kExitCommand: PostMessageW(hwnd_, WM_CLOSE, 0, 0); break;
    case kRefreshCommand: model_.Refresh(); break;
    case kFetchFido2Command: model_.FetchFromMenu(model::kFido2ListId); break;
    case kFetchU2fCommand: model_.FetchFromMenu(model::kU2fListId); break;
    default:
      // Only ids inside the Key menu's reserved range become a key index, such as
      // kKeyChoiceFirstCommand + 2 giving index 2.
      if (id >= kKeyChoiceFirstCommand && id < kKeyChoiceFirstCommand + kKeyChoiceCount) {
        model_.ChooseKey(id - kKeyChoiceFirstCommand);
      }
      break;
  }
}

void MainWindow::OnClose() {
  // A box of the running job is open: it answers first (its owner, this window, is disabled
  // meanwhile, so this comes only from a program sending WM_CLOSE).
  if (anchor_.call.Running()) return;
  model_.Shutdown();
  DestroyWindow(hwnd_);
}

void MainWindow::OnDestroy() {
  model_.Shutdown();
  UnregisterDeviceEvents();
  // Timers are killed so no delayed call runs against a destroyed window.
  for (const auto& [id, call] : timers_) KillTimer(hwnd_, id);
  timers_.clear();
  anchor_.window = nullptr;
  // A null hwnd_ keeps the destructor from destroying the window a second time.
  hwnd_ = nullptr;
  PostQuitMessage(0);
}

void MainWindow::EnqueueJob(const std::string& caption, std::function<void()> job) {
  worker_.Enqueue(caption, std::move(job));
}

void MainWindow::StopWorker() {
  // A box the running job waits on gets its negative answer.
  anchor_.call.Abandon();
  worker_.Stop();
  for (const model::ReportTab& tab : model::kReportTabs) {
    // Observers are removed after the join, when no job can write the lists any more.
    logic_.state().ListById(tab.listId)->SetObserver(nullptr);
  }
}

void MainWindow::PostToWindow(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    // The queue has its own mutex because the worker thread calls this while the window's thread
    // drains it.
    posted_.push_back(std::move(call));
  }
  PostMessageW(hwnd_, kPostedCallMessage, 0, 0);
}

void MainWindow::RunPostedCall() {
  std::function<void()> call;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    // Each posted message takes at most one call, so an extra or late message finds the queue
    // empty and does nothing.
    if (posted_.empty()) return;
    call = std::move(posted_.front());
    posted_.pop_front();
  }
  // The call runs outside the lock, so it may post further calls without deadlocking.
  call();
}

void MainWindow::ShowStatusLine() {
  const StatusLine& line = model_.statusLine();
  SetWindowTextW(status_, base::Utf8ToWide(line.text).c_str());
  EnableWindow(cancel_, line.cancelEnabled ? TRUE : FALSE);
  ShowWindow(cancel_, line.cancelShown ? SW_SHOW : SW_HIDE);
}

void MainWindow::ShowList(int listId) {
  for (size_t i = 0; i < tabsState_.size(); ++i) {
    if (tabsState_[i].listId == listId) {
      // TCM_SETCURSEL does not send TCN_SELCHANGE, so the list is shown here directly.
      SendMessageW(tabs_, TCM_SETCURSEL, i, 0);
      ShowTab(static_cast<int>(i));
    }
  }
}

}  // namespace tolvane::ui::win32
