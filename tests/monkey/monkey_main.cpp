// The monkey: runs the main window on a sample project under a private Xvfb, with the settings store,
// HOME, the XDG folders and the temporary folder all inside one scratch folder, and sends random but valid
// user input (clicks on visible enabled controls, menu commands, typing into edits, drags in the preview
// and on sliders, Escape and Enter in dialogs, page switches, undo and redo) for a time or a number of
// events. Every event is logged before it goes out; --replay sends a log's events again.
//
// A fault ends the run with a non-zero status: a crash or a sanitizer report (the process dies), an
// assertion of the toolkit, a hang (the event loop has not answered for 10 s), or a file written,
// changed or removed outside the scratch folder in the watched trees. A critical or warning the toolkit
// logs (a "Gtk-CRITICAL" line: a call on a destroyed widget, a widget sized below its minimum) is a fault
// too; the run goes on, and each one is printed, the first with the events before it and its stack.
//
//   lumivex_monkey [--seed N] [--seconds S] [--events N] [--replay LOG] [--log FILE]
//                  [--project FILE] [--watch DIR]... [--keep] [--hang-seconds S] [--scale 2]
//
// --scale 2 runs the window as on a desktop GTK scales by 2 (GDK_SCALE=2 on a 192-DPI screen).
// --hang-seconds (default 10) is for builds that run slower as a whole: under AddressSanitizer a render
// takes two to five times as long, so scripts/monkey gives such a build 30 s.
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "app/pellanor_dlg.h"
#include "app/preview_window.h"
#include "controls/tab_ctrl_ex.h"
#include "app/window_app.h"
#include "foundation/data_folder.h"
#include "monkey/monkey_log.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "ui_support/private_xvfb.h"

namespace fs = std::filesystem;

namespace {

int g_HangSeconds = 10;

// ---------------------------------------------------------------- options

struct SOptions {
    unsigned long long seed = 1;
    double seconds = 60;
    long events = 0;  // 0: no limit but the time
    std::string replay;
    std::string log;
    std::string project;
    std::vector<std::string> watch;
    bool keep = false;
    int hangSeconds = 10;
    int scale = 0;  // 0: 1, or a replayed log's own
};

bool ParseOptions(int argc, char** argv, SOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "monkey: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--seed") options.seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--seconds") options.seconds = std::strtod(value().c_str(), nullptr);
        else if (a == "--events") options.events = std::strtol(value().c_str(), nullptr, 10);
        else if (a == "--replay") options.replay = value();
        else if (a == "--log") options.log = value();
        else if (a == "--project") options.project = value();
        else if (a == "--watch") options.watch.push_back(value());
        else if (a == "--keep") options.keep = true;
        else if (a == "--hang-seconds") options.hangSeconds = std::max(1, std::atoi(value().c_str()));
        else if (a == "--scale") options.scale = std::clamp(std::atoi(value().c_str()), 1, 3);
        else {
            std::fprintf(stderr,
                         "usage: lumivex_monkey [--seed N] [--seconds S] [--events N] [--replay LOG] [--log FILE]\n"
                         "                      [--project FILE] [--watch DIR]... [--keep] [--hang-seconds S]\n"
                         "                      [--scale 2]\n");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- the watched trees

struct SFileState {
    std::uintmax_t size = 0;
    long long mtime = 0;
    bool operator==(const SFileState&) const = default;
};
using CSnapshot = std::map<std::string, SFileState>;

void SnapshotTree(const fs::path& root, const std::string& exclude, CSnapshot& snapshot) {
    std::error_code ec;
    if (!fs::exists(root, ec)) return;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        if (!exclude.empty() && path.rfind(exclude, 0) == 0) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        SFileState state;
        state.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uintmax_t>(st.st_size);
        state.mtime = S_ISDIR(st.st_mode) ? 0 : st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        snapshot[path] = state;
    }
}

CSnapshot Snapshot(const std::vector<std::string>& roots, const std::string& exclude) {
    CSnapshot snapshot;
    for (const std::string& root : roots) SnapshotTree(root, exclude, snapshot);
    return snapshot;
}

// The desktop's list of recent files, which every GTK program of the user rewrites (the program's own
// goes to the scratch XDG_DATA_HOME): a change there is no sign of this run.
bool IsSharedDesktopFile(const std::string& path) {
    return fs::path(path).filename() == "recently-used.xbel";
}

std::vector<std::string> CompareSnapshots(const CSnapshot& before, const CSnapshot& after) {
    std::vector<std::string> changes;
    for (const auto& [path, state] : after) {
        if (IsSharedDesktopFile(path)) continue;
        auto it = before.find(path);
        if (it == before.end()) changes.push_back("created " + path);
        else if (!(it->second == state)) changes.push_back("changed " + path);
    }
    for (const auto& [path, state] : before)
        if (!after.count(path) && !IsSharedDesktopFile(path)) changes.push_back("removed " + path);
    return changes;
}

// ---------------------------------------------------------------- fault reports

CMonkeyLog g_Log;
unsigned long long g_Seed = 0;
std::atomic<long long> g_Heartbeat{0};
std::atomic<bool> g_Finished{false};
pthread_t g_MainThread;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ReportFault(const std::string& kind, const std::string& text) {
    std::fprintf(stderr, "monkey: FAULT (%s) after %ld events, seed %llu: %s\n", kind.c_str(), g_Log.Count(),
                 g_Seed, text.c_str());
    g_Log.Comment("FAULT " + kind + ": " + text);
    g_Log.DumpTail();
    std::fprintf(stderr, "monkey: event log %s (replay: scripts/monkey --replay %s)\n", g_Log.Path().c_str(),
                 g_Log.Path().c_str());
    std::fflush(stderr);
}

// The watchdog sends this to the main thread: its stack shows where the loop stands.
void OnHangSignal(int) {
    const char* head = "monkey: the main thread's stack:\n";
    ssize_t ignored = write(2, head, std::strlen(head));
    (void)ignored;
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, 2);
    StopPrivateXvfb();  // kill and waitpid only: safe in a signal handler
    _exit(3);
}

void Watchdog() {
    while (!g_Finished.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const long long beat = g_Heartbeat.load();
        if (beat != 0 && !g_Finished.load() && NowMs() - beat > g_HangSeconds * 1000LL) {
            ReportFault("hang", "the event loop has not answered for " + std::to_string(g_HangSeconds) + " s");
            pthread_kill(g_MainThread, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            StopPrivateXvfb();
            _exit(3);
        }
    }
}

void OnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ReportFault("assertion", std::string(file.utf8_str()) + ":" + std::to_string(line) + " in " +
                                 std::string(func.utf8_str()) + ": " + std::string(cond.utf8_str()) + " " +
                                 std::string(msg.utf8_str()));
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, 2);
    StopPrivateXvfb();
    _exit(2);
}

// The toolkit's criticals and warnings: the program goes on after them, but each is a fault of the
// window code.
std::atomic<long> g_ToolkitComplaints{0};

void OnToolkitLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    const std::string line = std::string(domain ? domain : "") +
                             ((level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL **: " : "-WARNING **: ") +
                             (message ? message : "");
    if (g_ToolkitComplaints.fetch_add(1) == 0) {
        ReportFault("toolkit", line);
        void* frames[64];
        const int n = backtrace(frames, 64);
        backtrace_symbols_fd(frames, n, 2);
    } else {
        std::fprintf(stderr, "monkey: FAULT (toolkit) after %ld events: %s\n", g_Log.Count(), line.c_str());
        g_Log.Comment("FAULT toolkit: " + line);
    }
}

// The check and radio buttons given less room than the toolkit needs to draw them, with the window each
// lies in: a "size >= 0" complaint names only the widget's kind.
std::string SqueezedCheckButtons() {
    std::string out;
    std::vector<wxWindow*> pending(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    while (!pending.empty()) {
        wxWindow* w = pending.back();
        pending.pop_back();
        for (wxWindow* child : w->GetChildren()) pending.push_back(child);
        auto* widget = static_cast<GtkWidget*>(w->GetHandle());
        if (!widget || !GTK_IS_CHECK_BUTTON(widget)) continue;
        GtkRequisition minimum{}, natural{};
        gtk_widget_get_preferred_size(widget, &minimum, &natural);
        const wxSize size = w->GetSize();
        if (size.x >= minimum.width && size.y >= minimum.height) continue;
        const wxWindow* top = wxGetTopLevelParent(w);
        wxString label = w->GetLabel();
        label.Replace("\n", " ");
        out += "\n  " + std::string(G_OBJECT_TYPE_NAME(widget)) + " #" + std::to_string(w->GetId()) + " \"" +
               std::string(label.utf8_str()) + "\" in \"" +
               (top ? std::string(top->GetLabel().utf8_str()) : std::string()) +
               "\": " + std::to_string(size.x) + "x" + std::to_string(size.y) + ", needs " +
               std::to_string(minimum.width) + "x" + std::to_string(minimum.height);
    }
    return out;
}

// GTK logs some complaints (a widget allocated less than it needs) as structured messages, which pass the
// log handlers by: they reach the monkey here, and still go on to the standard error.
GLogWriterOutput OnStructuredLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        std::string domain, message;
        for (gsize i = 0; i < count; ++i) {
            const auto text = [&] {
                return fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                            : std::string(static_cast<const char*>(fields[i].value),
                                                          static_cast<std::size_t>(fields[i].length));
            };
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = text();
            if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = text();
        }
        if (domain == "Gtk" || domain == "Gdk" || domain == "GLib-GObject")
            OnToolkitLog(domain.c_str(), level, (message + SqueezedCheckButtons()).c_str(), nullptr);
    }
    return g_log_writer_default(level, fields, count, data);
}

void CatchToolkitLog() {
    for (const char* domain : {"Gtk", "Gdk", "GLib-GObject"})
        g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                          &OnToolkitLog, nullptr);
    g_log_set_writer_func(&OnStructuredLog, nullptr, nullptr);
}

// ---------------------------------------------------------------- the monkey

class CMonkey;
CMonkey* g_Monkey = nullptr;

class CTickTimer : public wxTimer {
public:
    void Notify() override;
    bool m_busy = false;
};

class CMonkey : public wxModalDialogHook {
public:
    CMonkey(const SOptions& options, const std::string& scratch)
        : m_options(options), m_random(options.seed), m_scratch(scratch) {
        if (!options.replay.empty()) {
            m_replay = ReadMonkeyLog(options.replay);
            m_replaying = true;
        }
        Register();
        m_filter = std::make_unique<CMenuFilter>(this);
        wxEvtHandler::AddFilter(m_filter.get());
    }
    ~CMonkey() override {
        wxEvtHandler::RemoveFilter(m_filter.get());
        Unregister();
    }

    void Start() {
        // The watch for hangs starts with the first tick, once the loop runs: start-up's first render
        // on a loaded machine is no hang of the loop.
        Schedule(200);
    }
    bool Done() const { return m_done; }
    long Sent() const { return g_Log.Count(); }

    // The answer to the main window's own file dialogs (open and save of projects and images).
    SFileDialogAnswer AnswerFileDialog(const SFileDialogRequest& request) {
        SFileDialogAnswer answer;
        std::string path;
        if (m_replaying) {
            if (!TakeReplay("file", path)) path = "-";
        } else if (!m_stopping && Chance(0.8)) {
            path = request.save ? SavePath(request.defaultExtension) : OpenPath();
        } else {
            path = "-";
        }
        if (!m_replaying) g_Log.Write("file", path);
        ++m_dialogs;
        if (path == "-") return answer;
        answer.ok = true;
        answer.path = path;
        answer.filterIndex = request.filterIndex;
        return answer;
    }

    void Tick();

protected:
    int Enter(wxDialog* dialog) override {
        // The toolkit's own message boxes (a GTK dialog run) get their answer at once.
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            const long style = box->GetMessageDialogStyle();
            std::vector<int> ids;
            if (style & wxYES_NO) ids = {wxID_YES, wxID_NO};
            else ids = {wxID_OK};
            if (style & wxCANCEL) ids.push_back(wxID_CANCEL);
            int id = ids[Pick(ids.size())];
            std::string text;
            if (m_replaying && TakeReplay("msgbox", text)) id = std::atoi(text.c_str());
            if (m_stopping) id = (style & wxCANCEL) ? wxID_CANCEL : (style & wxYES_NO) ? wxID_NO : wxID_OK;
            if (!m_replaying) g_Log.Write("msgbox", std::to_string(id));
            ++m_dialogs;
            return id;
        }
        m_modals.push_back(dialog);
        ++m_dialogs;
        g_Log.Comment("dialog " + std::string(wxString(dialog->GetClassInfo()->GetClassName()).utf8_str()) + " \"" +
                      std::string(dialog->GetTitle().utf8_str()) + "\"");
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        std::erase(m_modals, dialog);
        if (m_chooser == dialog) m_chooser = nullptr;
    }

private:
    // Tracks the popup and menu-bar menus that are open (a popup runs a loop of its own).
    class CMenuFilter : public wxEventFilter {
    public:
        explicit CMenuFilter(CMonkey* owner) : m_owner(owner) {}
        int FilterEvent(wxEvent& event) override {
            if (event.GetEventType() == wxEVT_MENU_OPEN) ++m_owner->m_menus;
            else if (event.GetEventType() == wxEVT_MENU_CLOSE && m_owner->m_menus > 0) --m_owner->m_menus;
            return Event_Skip;
        }

    private:
        CMonkey* m_owner;
    };

    std::size_t Pick(std::size_t n) { return n <= 1 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }
    int Range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }

    void Schedule(int ms) {
        CTickTimer* timer = nullptr;
        for (auto& t : m_timers)
            if (!t->m_busy && !t->IsRunning()) {
                timer = t.get();
                break;
            }
        if (!timer) {
            m_timers.push_back(std::make_unique<CTickTimer>());
            timer = m_timers.back().get();
        }
        timer->StartOnce(ms);
    }

    bool TakeReplay(const std::string& verb, std::string& args) {
        if (m_next < m_replay.size() && m_replay[m_next].verb == verb) {
            args = m_replay[m_next++].args;
            g_Log.Write(verb, args);
            return true;
        }
        return false;
    }

    std::string SavePath(const std::string& extension) {
        static const char* kExtensions[] = {"lvp", "png", "jpg", "bmp", "webp", "tif", "svg", "avi", "gif", "ini", "txt", ""};
        std::string ext = !extension.empty() && Chance(0.7) ? extension : kExtensions[Pick(std::size(kExtensions))];
        std::string name = "out" + std::to_string(Range(0, 30));
        if (Chance(0.1)) name = "a b " + name;
        return m_scratch + "/out/" + name + (ext.empty() ? "" : "." + ext);
    }
    std::string OpenPath() {
        std::vector<std::string> files;
        std::error_code ec;
        for (const char* sub : {"projects", "images", "out"})
            for (fs::directory_iterator it(m_scratch + "/" + sub, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec)) files.push_back(it->path().string());
        std::sort(files.begin(), files.end());
        if (files.empty() || Chance(0.05)) return m_scratch + "/out/missing" + std::to_string(Range(0, 9)) + ".lvp";
        return files[Pick(files.size())];
    }

    // The window the input goes to: the newest shown and enabled top-level window (a modal dialog
    // disables the others).
    wxTopLevelWindow* ActiveWindow() const {
        wxTopLevelWindow* found = nullptr;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* top = dynamic_cast<wxTopLevelWindow*>(w);
            if (top && top->IsShown() && top->IsEnabled() && !top->IsBeingDeleted()) found = top;
        }
        return found;
    }

    static void Collect(wxWindow* window, std::vector<wxWindow*>& out) {
        for (wxWindow* child : window->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShownOnScreen() || !child->IsEnabled()) continue;
            const wxSize size = child->GetSize();
            if (size.x <= 2 || size.y <= 2) continue;
            if (dynamic_cast<wxHyperlinkCtrl*>(child)) continue;
            out.push_back(child);
            Collect(child, out);
        }
    }

    wxPoint PointIn(wxWindow* window) {
        const wxRect rect = window->GetScreenRect();
        if (Chance(0.5)) return rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2);
        return {rect.x + Range(1, std::max(1, rect.width - 2)), rect.y + Range(1, std::max(1, rect.height - 2))};
    }

    // ---- primitives: each is logged, then sent
    void Move(wxPoint p) {
        g_Log.Write("move", std::to_string(p.x) + " " + std::to_string(p.y));
        m_sim.MouseMove(p);
    }
    void Down(int button) {
        g_Log.Write("down", std::to_string(button));
        m_sim.MouseDown(button);
    }
    void Up(int button) {
        g_Log.Write("up", std::to_string(button));
        m_sim.MouseUp(button);
    }
    void Click(int button) {
        g_Log.Write("click", std::to_string(button));
        m_sim.MouseClick(button);
    }
    void DoubleClick() {
        g_Log.Write("dclick", "");
        m_sim.MouseDblClick();
    }
    void Key(int code, int modifiers) {
        g_Log.Write("key", std::to_string(code) + " " + std::to_string(modifiers));
        m_sim.Char(code, modifiers);
    }
    void KeyDown(int code) {
        g_Log.Write("keydown", std::to_string(code));
        m_sim.KeyDown(code);
    }
    void KeyUp(int code) {
        g_Log.Write("keyup", std::to_string(code));
        m_sim.KeyUp(code);
    }
    void Text(const std::string& text) {
        g_Log.Write("text", text);
        m_sim.Text(text.c_str());
    }
    void Menu(int id) {
        g_Log.Write("menu", std::to_string(id));
        SendMenu(id);
    }
    void Page(int index) {
        g_Log.Write("page", std::to_string(index));
        SendPage(index);
    }
    void ChooserAnswer(const std::string& path) {
        g_Log.Write("chooser", path);
        AnswerChooser(path);
    }

    static void SendMenu(int id) {
        if (!g_MainDlg) return;
        auto* event = new wxCommandEvent(wxEVT_MENU, id);
        event->SetEventObject(g_MainDlg);
        wxQueueEvent(g_MainDlg, event);
    }
    static void SendPage(int index) {
        if (!g_MainDlg || !g_MainDlg->GetTabs() || !g_MainDlg->GetTabs()->IsEnabled()) return;
        auto* tabs = static_cast<wxNotebook*>(g_MainDlg->GetTabs());
        if (index >= 0 && index < static_cast<int>(tabs->GetPageCount())) tabs->SetSelection(index);
    }
    void AnswerChooser(const std::string& path) {
        if (!m_chooser) return;
        GtkWidget* widget = m_chooser->GetHandle();
        if (path == "-") {
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
            return;
        }
        if (auto* file = dynamic_cast<wxFileDialog*>(m_chooser)) file->SetPath(wxString::FromUTF8(path));
        else if (auto* dir = dynamic_cast<wxDirDialog*>(m_chooser)) dir->SetPath(wxString::FromUTF8(path));
        m_chooserResponse = true;
    }

    // Sends one logged event again; false once the log is done.
    bool ReplayOne() {
        while (m_next < m_replay.size()) {
            const SMonkeyEvent& e = m_replay[m_next];
            // An answer whose dialog has not come up waits a little, then is dropped.
            if (e.verb == "file" || e.verb == "msgbox") {
                if (++m_answerWait < 100) return true;
                m_answerWait = 0;
                ++m_next;
                continue;
            }
            m_answerWait = 0;
            ++m_next;
            const std::vector<std::string> w = SplitWords(e.args);
            auto num = [&](std::size_t i) { return i < w.size() ? std::atoi(w[i].c_str()) : 0; };
            if (e.verb == "move") Move({num(0), num(1)});
            else if (e.verb == "down") Down(num(0));
            else if (e.verb == "up") Up(num(0));
            else if (e.verb == "click") Click(num(0));
            else if (e.verb == "dclick") DoubleClick();
            else if (e.verb == "key") Key(num(0), num(1));
            else if (e.verb == "keydown") KeyDown(num(0));
            else if (e.verb == "keyup") KeyUp(num(0));
            else if (e.verb == "text") Text(e.args);
            else if (e.verb == "menu") Menu(num(0));
            else if (e.verb == "page") Page(num(0));
            else if (e.verb == "chooser") ChooserAnswer(e.args);
            else continue;
            return true;
        }
        return false;
    }

    // Queues the steps of one random action; the ticks send them one at a time.
    void PlanAction();
    void PlanClick(wxWindow* target, int button);
    void PlanDrag(wxWindow* target);
    void PlanTyping(wxWindow* top);
    void PlanMenu();

    SOptions m_options;
    std::mt19937_64 m_random;
    std::string m_scratch;
    wxUIActionSimulator m_sim;
    std::vector<std::unique_ptr<CTickTimer>> m_timers;
    std::unique_ptr<CMenuFilter> m_filter;
    std::vector<std::function<void()>> m_steps;  // the rest of the action under way
    std::size_t m_step = 0;
    std::vector<wxDialog*> m_modals;
    wxDialog* m_chooser = nullptr;
    bool m_chooserResponse = false;
    int m_chooserWait = 0;
    int m_menus = 0;
    long long m_start = 0;
    bool m_stopping = false;
    bool m_done = false;
    int m_stopTicks = 0;
    bool m_replaying = false;
    std::vector<SMonkeyEvent> m_replay;
    std::size_t m_next = 0;
    int m_answerWait = 0;
public:
    int m_dialogs = 0;
};

void CTickTimer::Notify() {
    m_busy = true;
    if (g_Monkey) g_Monkey->Tick();
    m_busy = false;
}

void CMonkey::Tick() {
    g_Heartbeat = NowMs();
    if (m_start == 0) m_start = NowMs();
    Schedule(m_steps.empty() ? 40 : 25);
    // Once the main window was told to end, only a dialog that a command still queued then opens is closed.
    if (m_done && m_modals.empty() && m_menus == 0) return;
    // The simulator pumps the loop while it sends; a tick from inside that pumping waits for the next one.
    // A dialog that an event opens runs its own loop inside the sending tick: the ticks from that loop
    // go on sending.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && loop->IsYielding()) return;

    const bool timeUp = NowMs() - m_start > static_cast<long long>(m_options.seconds * 1000);
    const bool countUp = m_options.events > 0 && Sent() >= m_options.events;
    if (!m_stopping && (timeUp || countUp)) {
        m_stopping = true;
        m_steps.clear();
        g_Log.Comment("stopping");
    }

    // A native file chooser on screen: it gets a path inside the scratch folder (or is cancelled), and
    // the accept follows a few ticks later, once the chooser has taken the path.
    if (!m_modals.empty()) {
        wxDialog* top = m_modals.back();
        if ((dynamic_cast<wxFileDialog*>(top) || dynamic_cast<wxDirDialog*>(top)) && top != m_chooser) {
            m_chooser = top;
            m_chooserResponse = false;
            m_chooserWait = 0;
            std::string path = "-";
            if (m_replaying) {
                if (m_next < m_replay.size() && m_replay[m_next].verb == "chooser") path = m_replay[m_next++].args;
            } else if (!m_stopping && Chance(0.75)) {
                path = dynamic_cast<wxDirDialog*>(top) ? m_scratch + "/out"
                       : (dynamic_cast<wxFileDialog*>(top)->GetWindowStyle() & wxFD_SAVE) ? SavePath("")
                                                                                          : OpenPath();
            }
            ChooserAnswer(path);
            return;
        }
        if (top == m_chooser) {
            if (m_chooserResponse && ++m_chooserWait > 4) {
                m_chooserResponse = false;
                gtk_dialog_response(GTK_DIALOG(m_chooser->GetHandle()), GTK_RESPONSE_ACCEPT);
            } else if (!m_chooserResponse && ++m_chooserWait > 20) {
                gtk_dialog_response(GTK_DIALOG(m_chooser->GetHandle()), GTK_RESPONSE_CANCEL);
            }
            return;
        }
    }

    if (m_stopping) {
        // Closes what is open, then the main window.
        ++m_stopTicks;
        if (m_menus > 0) {
            Key(WXK_ESCAPE, 0);
            return;
        }
        if (!m_modals.empty()) {
            if (m_stopTicks % 10 == 0) m_modals.back()->EndModal(wxID_CANCEL);
            else if (m_stopTicks % 3 == 0) Key(WXK_ESCAPE, 0);
            return;
        }
        if (!m_done && g_MainDlg && (m_stopTicks > 3 || !g_MainDlg->IsBusy())) {
            m_done = true;
            g_MainDlg->EndMainWindow();
        }
        return;
    }

    if (m_replaying) {
        if (!ReplayOne()) {
            m_options.seconds = 0;  // the log is done: stop at the next tick
        }
        return;
    }

    if (m_step < m_steps.size()) {
        auto step = m_steps[m_step++];
        step();
        if (m_step >= m_steps.size()) {
            m_steps.clear();
            m_step = 0;
        }
        return;
    }
    PlanAction();
}

void CMonkey::PlanAction() {
    // A menu open: pick an item with the keys, or close it.
    if (m_menus > 0) {
        const int downs = Range(0, 4);
        for (int i = 0; i < downs; ++i) m_steps.push_back([this] { Key(WXK_DOWN, 0); });
        m_steps.push_back([this] { Key(Chance(0.5) ? WXK_RETURN : WXK_ESCAPE, 0); });
        return;
    }
    wxTopLevelWindow* top = ActiveWindow();
    if (!top) return;
    const bool inMain = g_MainDlg && top == g_MainDlg;
    const int roll = Range(0, 99);
    if (!inMain) {
        // A dialog: Escape, Enter, clicks, typing, keys.
        if (roll < 12) Key(WXK_ESCAPE, 0);
        else if (roll < 20) Key(WXK_RETURN, 0);
        else if (roll < 30) PlanTyping(top);
        else if (roll < 36) Key(Chance(0.5) ? WXK_TAB : WXK_SPACE, 0);
        else if (roll < 42) {
            std::vector<wxWindow*> all;
            Collect(top, all);
            if (!all.empty()) PlanDrag(all[Pick(all.size())]);
        } else {
            std::vector<wxWindow*> all;
            Collect(top, all);
            if (!all.empty()) PlanClick(all[Pick(all.size())], Chance(0.92) ? wxMOUSE_BTN_LEFT : wxMOUSE_BTN_RIGHT);
        }
        return;
    }
    if (roll < 14) PlanMenu();
    else if (roll < 20) Page(Range(0, 6));
    else if (roll < 26) Key(Chance(0.5) ? 'Z' : 'Y', wxMOD_CONTROL);
    else if (roll < 30) Menu(Chance(0.6) ? res::ID_EDIT_UNDO : res::ID_EDIT_REDO);
    else if (roll < 42 && g_MainDlg->GetPreviewWindow() && g_MainDlg->GetPreviewWindow()->IsShownOnScreen())
        PlanDrag(g_MainDlg->GetPreviewWindow());
    else if (roll < 50) {
        std::vector<wxWindow*> all, sliders;
        Collect(top, all);
        for (wxWindow* w : all)
            if (dynamic_cast<wxSlider*>(w)) sliders.push_back(w);
        if (!sliders.empty()) PlanDrag(sliders[Pick(sliders.size())]);
    } else if (roll < 62) PlanTyping(top);
    else if (roll < 66) {
        static const int keys[] = {WXK_TAB, WXK_UP, WXK_DOWN, WXK_LEFT, WXK_RIGHT, WXK_DELETE, WXK_SPACE,
                                   WXK_PAGEUP, WXK_PAGEDOWN, WXK_HOME, WXK_END, WXK_F2, WXK_F5, WXK_RETURN};
        const int mods[] = {wxMOD_NONE, wxMOD_NONE, wxMOD_NONE, wxMOD_SHIFT, wxMOD_CONTROL, wxMOD_ALT};
        Key(keys[Pick(std::size(keys))], mods[Pick(std::size(mods))]);
    } else if (roll < 69) Key('0' + Range(1, 9), wxMOD_ALT);
    else {
        std::vector<wxWindow*> all;
        Collect(top, all);
        if (!all.empty())
            PlanClick(all[Pick(all.size())], Chance(0.9) ? wxMOUSE_BTN_LEFT : wxMOUSE_BTN_RIGHT);
    }
}

void CMonkey::PlanClick(wxWindow* target, int button) {
    const wxPoint p = PointIn(target);
    const bool twice = button == wxMOUSE_BTN_LEFT && Chance(0.08);
    m_steps.push_back([this, p] { Move(p); });
    m_steps.push_back([this, button, twice] {
        if (twice) DoubleClick();
        else Click(button);
    });
}

void CMonkey::PlanDrag(wxWindow* target) {
    const wxRect rect = target->GetScreenRect();
    wxPoint p = PointIn(target);
    const int button = Chance(0.7) ? wxMOUSE_BTN_LEFT : Chance(0.6) ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_MIDDLE;
    const int modifier = Chance(0.7) ? 0 : Chance(0.5) ? WXK_SHIFT : WXK_CONTROL;
    m_steps.push_back([this, p] { Move(p); });
    if (modifier) m_steps.push_back([this, modifier] { KeyDown(modifier); });
    m_steps.push_back([this, button] { Down(button); });
    const int moves = Range(2, 8);
    for (int i = 0; i < moves; ++i) {
        // Mostly inside the control, now and then beyond its edge.
        const int spread = Chance(0.15) ? 3 : 1;
        p = {rect.x + Range(-rect.width * (spread - 1) / 2, rect.width * spread - 1),
             rect.y + Range(-rect.height * (spread - 1) / 2, rect.height * spread - 1)};
        p.x = std::clamp(p.x, 0, 1599);
        p.y = std::clamp(p.y, 0, 1199);
        m_steps.push_back([this, p] { Move(p); });
    }
    m_steps.push_back([this, button] { Up(button); });
    if (modifier) m_steps.push_back([this, modifier] { KeyUp(modifier); });
}

void CMonkey::PlanTyping(wxWindow* top) {
    std::vector<wxWindow*> all, edits;
    Collect(top, all);
    for (wxWindow* w : all)
        if (dynamic_cast<wxTextCtrl*>(w) || dynamic_cast<wxComboBox*>(w) || dynamic_cast<wxSpinCtrl*>(w) ||
            dynamic_cast<wxSpinCtrlDouble*>(w))
            edits.push_back(w);
    if (edits.empty()) return;
    wxWindow* edit = edits[Pick(edits.size())];
    PlanClick(edit, wxMOUSE_BTN_LEFT);
    if (Chance(0.5)) m_steps.push_back([this] { Key('A', wxMOD_CONTROL); });
    static const char* kPieces[] = {"0", "1", "12", "-5", "3.5", "100", "99999", "-0", "abc", "Hello World", "1e9",
                                    "0.001", "%s", "[x]", "=", ";", "\\", "/", "..", "  ", "7,5", "-", "+"};
    std::string text;
    const int pieces = Range(1, 3);
    for (int i = 0; i < pieces; ++i) text += kPieces[Pick(std::size(kPieces))];
    m_steps.push_back([this, text] { Text(text); });
    if (Chance(0.3)) m_steps.push_back([this] { Key(WXK_BACK, 0); });
    if (Chance(0.5)) m_steps.push_back([this] { Key(Chance(0.7) ? WXK_TAB : WXK_RETURN, 0); });
}

void CMonkey::PlanMenu() {
    if (!g_MainDlg || !g_MainDlg->GetMenuBar()) return;
    wxMenuBar* bar = g_MainDlg->GetMenuBar();
    const std::size_t index = Pick(bar->GetMenuCount());
    wxMenu* menu = bar->GetMenu(index);
    if (!menu) return;
    // What opening the menu does: the window prepares its items.
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, menu);
    open.SetEventObject(menu);
    g_MainDlg->ProcessWindowEvent(open);
    menu->UpdateUI(g_MainDlg);
    std::vector<int> ids;
    std::function<void(wxMenu*)> gather = [&](wxMenu* m) {
        for (wxMenuItem* item : m->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            if (item->IsSubMenu()) {
                gather(item->GetSubMenu());
                continue;
            }
            if (!item->IsEnabled()) continue;
            const int id = item->GetId();
            // Leaving the program ends the run; the rest may all be chosen.
            if (id == res::ID_APP_EXIT || id == wxID_EXIT) continue;
            ids.push_back(id);
        }
    };
    gather(menu);
    wxMenuEvent close(wxEVT_MENU_CLOSE, 0, menu);
    close.SetEventObject(menu);
    g_MainDlg->ProcessWindowEvent(close);
    if (!ids.empty()) Menu(ids[Pick(ids.size())]);
}

// ---------------------------------------------------------------- setting up

void CopyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

void WriteStub(const fs::path& bin, const std::string& name) {
    const fs::path path = bin / name;
    std::ofstream out(path);
    out << "#!/bin/sh\n# The monkey's stand-in: nothing leaves the scratch folder.\necho \"" << name
        << " $*\" >> \"$(dirname \"$0\")/../started.txt\"\nexit 0\n";
    out.close();
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    SOptions options;
    if (!ParseOptions(argc, argv, options)) return 2;
    g_HangSeconds = options.hangSeconds;
    g_Seed = options.seed;
    // A replay runs at the scale its log was made at (its first line names it).
    if (options.scale == 0 && !options.replay.empty()) {
        std::ifstream in(options.replay);
        std::string header;
        std::getline(in, header);
        const std::vector<std::string> words = SplitWords(header);
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "scale") options.scale = std::clamp(std::atoi(words[i + 1].c_str()), 1, 3);
    }
    options.scale = std::max(options.scale, 1);
    // The run changes into the scratch folder: the paths given are taken from here.
    for (std::string* given : {&options.replay, &options.log, &options.project})
        if (!given->empty()) *given = fs::absolute(*given).string();
    g_MainThread = pthread_self();
    signal(SIGUSR2, OnHangSignal);

    const std::string realHome = std::getenv("HOME") ? std::getenv("HOME") : "/root";
    std::string pattern = (fs::temp_directory_path() / "lumivex-monkey-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "monkey: no scratch folder\n");
        return 2;
    }
    const std::string scratch = pattern;
    for (const char* sub : {"home", "config", "data-home", "cache", "state", "runtime", "tmp", "settings", "projects",
                            "images", "out", "bin"})
        fs::create_directories(scratch + "/" + sub);
    fs::permissions(scratch + "/runtime", fs::perms::owner_all, fs::perm_options::replace);

    // The program's data and sample files: copies in the scratch folder.
    const std::string binary = LUMIVEX_BINARY_DIR;
    const std::string source = LUMIVEX_SOURCE_DIR;
    CopyTree(binary + "/Data_lvx", scratch + "/Data_lvx");
    CopyTree(binary + "/Textures", scratch + "/Textures");
    std::error_code ec;
    for (fs::directory_iterator it(binary + "/examples", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".lvp") fs::copy_file(it->path(), scratch + "/projects/" + it->path().filename().string(), ec);
    for (fs::recursive_directory_iterator it(binary + "/Textures", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) fs::copy_file(it->path(), scratch + "/images/" + it->path().filename().string(),
                                                 fs::copy_options::skip_existing, ec);
    std::string project = options.project.empty() ? scratch + "/projects/text_shadow_reflection.lvp" : options.project;
    if (!options.project.empty()) {
        const std::string copy = scratch + "/projects/" + fs::path(project).filename().string();
        fs::copy_file(project, copy, fs::copy_options::overwrite_existing, ec);
        project = copy;
    }
    for (const char* tool : {"xdg-open", "xdg-mime", "xdg-email", "x-www-browser", "sensible-browser", "gio",
                             "firefox", "chromium", "gnome-open", "kde-open", "exo-open"})
        WriteStub(scratch + "/bin", tool);

    // What is watched: the sources, the build's data, examples and textures, and the real home's settings.
    std::vector<std::string> watched = options.watch;
    if (watched.empty()) {
        for (const char* sub : {"data", "examples", "res", "src", "tests", "tools"}) watched.push_back(source + "/" + sub);
        for (const char* sub : {"Data_lvx", "Textures", "examples"}) watched.push_back(binary + "/" + sub);
        for (const char* sub : {".config", ".local/share", ".lumivex"}) watched.push_back(realHome + "/" + sub);
    }
    const CSnapshot before = Snapshot(watched, scratch);

    const std::string logPath = !options.log.empty() ? options.log : scratch + "/events.log";
    if (!g_Log.Open(logPath)) {
        std::fprintf(stderr, "monkey: cannot write the log %s\n", logPath.c_str());
        return 2;
    }
    g_Log.Comment("lumivex monkey seed " + std::to_string(options.seed) + " seconds " +
                  std::to_string(options.seconds) + " events " + std::to_string(options.events) + " scale " +
                  std::to_string(options.scale) + " project " + project +
                  (options.replay.empty() ? "" : " replay " + options.replay));

    setenv("HOME", (scratch + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch + "/data-home").c_str(), 1);
    setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (scratch + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
    setenv("TMPDIR", (scratch + "/tmp").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_THEME", "Adwaita", 1);
    unsetenv("GDK_DPI_SCALE");
    if (options.scale > 1) setenv("GDK_SCALE", std::to_string(options.scale).c_str(), 1);
    else unsetenv("GDK_SCALE");
    const char* path = std::getenv("PATH");
    setenv("PATH", (scratch + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    unsetenv("SESSION_MANAGER");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (chdir((scratch + "/out").c_str()) != 0) return 2;
    SetRegistryFolder(scratch + "/settings");

    if (!StartPrivateXvfb(96 * options.scale)) {
        std::fprintf(stderr, "monkey: Xvfb could not be started\n");
        return 2;
    }
    std::printf("monkey: seed %llu, %g s%s, scratch %s, log %s\n", options.seed, options.seconds,
                options.events ? (", at most " + std::to_string(options.events) + " events").c_str() : "",
                scratch.c_str(), logPath.c_str());
    std::fflush(stdout);

    int rc = 0;
    if (StartWindowToolkit("lumivex") != 0) {
        std::fprintf(stderr, "monkey: the toolkit did not start\n");
        StopPrivateXvfb();
        return 2;
    }
    wxInitAllImageHandlers();
    wxSetAssertHandler(&OnAssert);
    CatchToolkitLog();
    g_DataFolder = scratch + "/Data_lvx/";
    g_TexturesFolder = scratch + "/Textures/";

    std::thread watchdog(Watchdog);
    {
        CMonkey monkey(options, scratch);
        g_Monkey = &monkey;
        CPellanorDlg::SetFileDialogRunner(
            [](wxWindow*, const SFileDialogRequest& request) { return g_Monkey->AnswerFileDialog(request); });
        monkey.Start();

        // The window starts where an earlier session left it: in the work area's top-left corner.
        const wxRect area = wxGetClientDisplayRect();
        WriteProfileString("", "Window position",
                           std::to_string(area.x) + "," + std::to_string(area.y) + "," +
                               std::to_string(area.x + std::min(area.width, 1000)) + "," +
                               std::to_string(area.y + std::min(area.height, 700)) + ",1,0");
        auto* dlg = new CPellanorDlg({"lumivex"});
        g_MainDlg = dlg;
        dlg->SetUpdateFetcher([](const std::string&, std::string&, const std::atomic<bool>&) { return false; });
        if (!dlg->OnInitDialog()) {
            ReportFault("start", "the main window did not start");
            rc = 1;
        } else if (!dlg->IsExitPosted()) {
            dlg->Show();
            // Opened the way the File menu's Recent entries open a project (a project on the command line
            // would be a batch run).
            dlg->OpenProject(project, false, true);
            wxGUIEventLoop loop;
            wxEventLoopActivator activate(&loop);
            dlg->SetRunLoop(&loop);
            loop.Run();
            dlg->SetRunLoop(nullptr);
        }
        g_Heartbeat = NowMs();
        g_MainDlg = nullptr;
        delete dlg;
        CPellanorDlg::SetFileDialogRunner(nullptr);
        g_Monkey = nullptr;
        std::printf("monkey: %ld events sent, %d modal dialogs answered\n", monkey.Sent(), monkey.m_dialogs);
        g_Log.Comment("done: " + std::to_string(monkey.Sent()) + " events");
    }
    StopWindowToolkit();
    g_Finished = true;
    watchdog.join();
    StopPrivateXvfb();

    const CSnapshot after = Snapshot(watched, scratch);
    const std::vector<std::string> changes = CompareSnapshots(before, after);
    if (!changes.empty()) {
        std::string text = std::to_string(changes.size()) + " file(s) outside the scratch folder:";
        for (const std::string& change : changes) text += "\n  " + change;
        ReportFault("outside write", text);
        rc = 1;
    }
    if (const long complaints = g_ToolkitComplaints.load(); complaints > 0) {
        std::fprintf(stderr, "monkey: %ld toolkit critical(s) or warning(s), seed %llu\n", complaints,
                     g_Seed);
        rc = 1;
    }
    if (rc == 0) std::printf("monkey: no fault\n");
    if (!options.keep && rc == 0) {
        fs::remove_all(scratch, ec);
    } else {
        std::printf("monkey: scratch folder kept: %s\n", scratch.c_str());
    }
    return rc;
}
