// Times one start and one close of an X11 program, as a person sees them.
//
//   RatixStartProbe [--timeout-ms N] [--settle-ms N] [--expect-written FILE] PROGRAM [ARGUMENTS...]
//
// Listens on the root window of $DISPLAY before it starts PROGRAM, so no map can be missed. The start is the
// moment just before exec; it ends when a top-level window whose _NET_WM_PID is the child's becomes viewable
// (MapNotify, then a check of the map state). The resident memory is read from /proc at that moment. Once the
// program's event loop has answered a _NET_WM_PING and a short settle has passed, WM_DELETE_WINDOW is sent to
// that window and the time until the child is reaped is the close time. With --expect-written, FILE must have
// been written (replaced or modified) between the close request and the exit. No window manager is expected:
// a map request is then granted at once.
//
// Prints one line on stdout: "startup_ms vmrss_kib vmhwm_kib close_ms". The program's own stdout goes to
// stderr. Exits 1, after a message on stderr, when the program fails to start, never maps, never exits within
// the timeout (it is then killed), exits with a failure status or leaves the expected file unwritten.

#include <xcb/xcb.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using Nanos = std::int64_t;

Nanos now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

double toMs(Nanos ns)
{
    return static_cast<double>(ns) / 1e6;
}

// The program under test while it runs; a failure never leaves it behind.
pid_t runningChild = -1;

[[noreturn]] void fail(const std::string& message)
{
    if (runningChild > 0) {
        kill(runningChild, SIGKILL);
        waitpid(runningChild, nullptr, 0);
    }
    std::fprintf(stderr, "RatixStartProbe: %s\n", message.c_str());
    std::exit(1);
}

struct Options
{
    int timeoutMs = 20'000;
    int settleMs = 100;
    std::string expectWritten;
    char** command = nullptr;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    int i = 1;
    for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
        const std::string_view name = argv[i];
        if (name == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            fail("missing value after " + std::string(name));
        const std::string_view text = argv[++i];
        if (name == "--expect-written") {
            options.expectWritten = text;
            continue;
        }
        int value = -1;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{} || end != text.data() + text.size() || value < 0)
            fail("not a number of milliseconds: " + std::string(text));
        if (name == "--timeout-ms")
            options.timeoutMs = value;
        else if (name == "--settle-ms")
            options.settleMs = value;
        else
            fail("unknown option " + std::string(name));
    }
    if (i >= argc)
        fail("usage: RatixStartProbe [--timeout-ms N] [--settle-ms N] [--expect-written FILE] PROGRAM "
             "[ARGUMENTS...]");
    options.command = argv + i;
    return options;
}

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> XcbReply<T> own(T* reply)
{
    return XcbReply<T>(reply, &std::free);
}

class Display
{
public:
    Display()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            fail("cannot connect to the X display in $DISPLAY");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        wmProtocols_ = atom("WM_PROTOCOLS");
        wmDeleteWindow_ = atom("WM_DELETE_WINDOW");
        netWmPid_ = atom("_NET_WM_PID");
        netWmPing_ = atom("_NET_WM_PING");

        // Substructure for the maps of top-level windows; structure because that is the mask that Qt's answer
        // to a ping is sent with.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        auto error = own(xcb_request_check(
            connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask)));
        if (error)
            fail("cannot listen on the root window");
    }
    ~Display() { xcb_disconnect(connection_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    int fd() const { return xcb_get_file_descriptor(connection_); }
    xcb_window_t root() const { return root_; }
    xcb_generic_event_t* nextEvent() { return xcb_poll_for_event(connection_); }

    std::optional<std::uint32_t> windowPid(xcb_window_t window)
    {
        auto reply = own(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, netWmPid_, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<std::uint32_t*>(xcb_get_property_value(reply.get()));
    }

    bool isViewable(xcb_window_t window)
    {
        auto reply = own(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    bool speaksPing(xcb_window_t window)
    {
        auto reply = own(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, wmProtocols_, XCB_ATOM_ATOM, 0, 64),
            nullptr));
        if (!reply || reply->format != 32)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i) {
            if (atoms[i] == netWmPing_)
                return true;
        }
        return false;
    }

    // The window answers by sending the message back to the root window, which we listen on.
    void sendPing(xcb_window_t window) { sendProtocol(window, netWmPing_); }
    void sendDeleteWindow(xcb_window_t window) { sendProtocol(window, wmDeleteWindow_); }

    bool isPingReply(const xcb_generic_event_t* event, xcb_window_t window) const
    {
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        return message->type == wmProtocols_ && message->data.data32[0] == netWmPing_ &&
               message->data.data32[2] == window;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto reply = own(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
        if (!reply)
            fail(std::string("cannot intern ") + name);
        return reply->atom;
    }

    void sendProtocol(xcb_window_t window, xcb_atom_t protocol)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = wmProtocols_;
        message.data.data32[0] = protocol;
        message.data.data32[1] = XCB_CURRENT_TIME;
        message.data.data32[2] = window;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t wmProtocols_ = XCB_NONE;
    xcb_atom_t wmDeleteWindow_ = XCB_NONE;
    xcb_atom_t netWmPid_ = XCB_NONE;
    xcb_atom_t netWmPing_ = XCB_NONE;
};

struct Memory
{
    long rssKib = -1;
    long hwmKib = -1;
};

Memory readMemory(pid_t pid)
{
    Memory memory;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            memory.rssKib = std::strtol(line.c_str() + 6, nullptr, 10);
        else if (line.starts_with("VmHWM:"))
            memory.hwmKib = std::strtol(line.c_str() + 6, nullptr, 10);
    }
    if (memory.rssKib < 0 || memory.hwmKib < 0)
        fail("cannot read VmRSS and VmHWM of process " + std::to_string(pid));
    return memory;
}

// SIGCHLD arrives on a descriptor, so one poll() waits for the X server and the child together.
class ChildWatch
{
public:
    ChildWatch()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGCHLD);
        sigprocmask(SIG_BLOCK, &set, &previousMask_);
        fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd_ < 0)
            fail("signalfd failed");
    }
    ChildWatch(const ChildWatch&) = delete;
    ChildWatch& operator=(const ChildWatch&) = delete;

    int fd() const { return fd_; }
    const sigset_t& previousMask() const { return previousMask_; }

    // The child's wait status once it has ended.
    std::optional<int> reap(pid_t child)
    {
        signalfd_siginfo info;
        while (read(fd_, &info, sizeof info) == sizeof info) {
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) != child)
            return std::nullopt;
        runningChild = -1;
        return status;
    }

private:
    int fd_ = -1;
    sigset_t previousMask_{};
};

struct Child
{
    pid_t pid = -1;
    Nanos execAt = 0;
};

// Starts the program; the child hands back the time it reached exec through a pipe that exec closes.
Child start(char** command, const ChildWatch& watch)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        fail("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        close(pipeFds[0]);
        sigprocmask(SIG_SETMASK, &watch.previousMask(), nullptr);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        const Nanos execAt = now();
        (void)!write(pipeFds[1], &execAt, sizeof execAt);
        execvp(command[0], command);
        const int error = errno;
        (void)!write(pipeFds[1], &error, sizeof error);
        _exit(127);
    }
    runningChild = pid;
    close(pipeFds[1]);
    Child child{pid, 0};
    if (read(pipeFds[0], &child.execAt, sizeof child.execAt) != sizeof child.execAt)
        fail("the child died before exec");
    int error = 0;
    if (read(pipeFds[0], &error, sizeof error) == sizeof error)
        fail(std::string("cannot run ") + command[0] + ": " + std::strerror(error));
    close(pipeFds[0]);
    return child;
}

enum class Wake
{
    Display,
    ChildEnded,
    Timeout,
};

Wake waitForEither(const Display& display, const ChildWatch& watch, Nanos deadline)
{
    pollfd fds[] = {{display.fd(), POLLIN, 0}, {watch.fd(), POLLIN, 0}};
    for (;;) {
        const Nanos left = deadline - now();
        if (left <= 0)
            return Wake::Timeout;
        const int ready = poll(fds, 2, static_cast<int>((left + 999'999) / 1'000'000));
        if (ready < 0 && errno != EINTR)
            fail("poll failed");
        if (ready <= 0)
            continue;
        if (fds[1].revents)
            return Wake::ChildEnded;
        if (fds[0].revents & (POLLERR | POLLHUP))
            fail("lost the X display");
        if (fds[0].revents)
            return Wake::Display;
    }
}

struct Mapped
{
    xcb_window_t window = XCB_NONE;
    Nanos at = 0;
    Memory memory;
};

Mapped waitForMap(Display& display, ChildWatch& watch, pid_t child, Nanos deadline)
{
    for (;;) {
        while (auto event = own(display.nextEvent())) {
            const Nanos at = now();
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                continue;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (map->event != display.root() || map->override_redirect)
                continue;
            if (display.windowPid(map->window) != static_cast<std::uint32_t>(child))
                continue;
            if (!display.isViewable(map->window))
                continue;
            return {map->window, at, readMemory(child)};
        }
        switch (waitForEither(display, watch, deadline)) {
        case Wake::Display:
            break;
        case Wake::ChildEnded:
            if (watch.reap(child))
                fail("the program ended before it mapped a window");
            break;
        case Wake::Timeout:
            fail("no window was mapped in time");
        }
    }
}

// Lets the program finish what it does right after the window appears, so that the close time measures the
// close alone: its event loop must answer a ping, then a short pause.
void settle(Display& display, ChildWatch& watch, pid_t child, xcb_window_t window, int settleMs,
            Nanos deadline)
{
    if (display.speaksPing(window)) {
        display.sendPing(window);
        bool answered = false;
        while (!answered) {
            while (auto event = own(display.nextEvent())) {
                if (display.isPingReply(event.get(), window))
                    answered = true;
            }
            if (answered)
                break;
            switch (waitForEither(display, watch, deadline)) {
            case Wake::Display:
                break;
            case Wake::ChildEnded:
                if (watch.reap(child))
                    fail("the program ended before it was asked to close");
                break;
            case Wake::Timeout:
                fail("the program did not answer a ping in time");
            }
        }
    }
    pollfd fd{watch.fd(), POLLIN, 0};
    const Nanos until = now() + Nanos{settleMs} * 1'000'000;
    for (Nanos left = until - now(); left > 0; left = until - now()) {
        if (poll(&fd, 1, static_cast<int>((left + 999'999) / 1'000'000)) > 0 && watch.reap(child))
            fail("the program ended before it was asked to close");
    }
}

// What tells one version of a file from the next: a rename brings a new inode, a rewrite in place a new
// mtime.
struct FileStamp
{
    bool exists = false;
    ino_t inode = 0;
    timespec modified{};

    static FileStamp of(const std::string& path)
    {
        using Stat = struct stat;
        Stat info{};
        if (stat(path.c_str(), &info) != 0)
            return {};
        return {true, info.st_ino, info.st_mtim};
    }

    bool sameAs(const FileStamp& other) const
    {
        return exists == other.exists && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct Closed
{
    Nanos took = 0;
    int status = 0;
};

Closed closeAndWait(Display& display, ChildWatch& watch, pid_t child, xcb_window_t window, int timeoutMs)
{
    display.sendDeleteWindow(window);
    const Nanos sentAt = now();
    const Nanos deadline = sentAt + Nanos{timeoutMs} * 1'000'000;
    pollfd fd{watch.fd(), POLLIN, 0};
    for (;;) {
        if (const auto status = watch.reap(child))
            return {now() - sentAt, *status};
        const Nanos left = deadline - now();
        if (left <= 0)
            fail("the program did not exit in time after the close request");
        poll(&fd, 1, static_cast<int>((left + 999'999) / 1'000'000));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    Display display;
    ChildWatch watch;

    const Child child = start(options.command, watch);
    const Nanos deadline = child.execAt + Nanos{options.timeoutMs} * 1'000'000;
    const Mapped mapped = waitForMap(display, watch, child.pid, deadline);
    settle(display, watch, child.pid, mapped.window, options.settleMs,
           now() + Nanos{options.timeoutMs} * 1'000'000);
    const FileStamp beforeClose = FileStamp::of(options.expectWritten);
    const Closed closed = closeAndWait(display, watch, child.pid, mapped.window, options.timeoutMs);

    if (WIFSIGNALED(closed.status))
        fail("the program was killed by signal " + std::to_string(WTERMSIG(closed.status)));
    if (WEXITSTATUS(closed.status) != 0)
        fail("the program exited with status " + std::to_string(WEXITSTATUS(closed.status)));
    if (!options.expectWritten.empty()) {
        const FileStamp afterExit = FileStamp::of(options.expectWritten);
        if (!afterExit.exists || afterExit.sameAs(beforeClose))
            fail(options.expectWritten + " was not written when the program closed");
    }

    std::printf("%.3f %ld %ld %.3f\n", toMs(mapped.at - child.execAt), mapped.memory.rssKib,
                mapped.memory.hwmKib, toMs(closed.took));
    return 0;
}
