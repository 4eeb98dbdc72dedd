// Start-up: the time from starting a program to its first top-level window being
// mapped on the X server, for the program and for a peer, in turns (A B A B ...), with
// the minimum, median and maximum of each and the ratio of every pair.
//
//   bench_startup RUNS PROGRAM [ARG...] -- PEER [ARG...]
//
// Run it on a display of its own (xvfb-run -a): any window mapped there counts. Each
// program is ended with SIGTERM once its window is mapped; a run that maps nothing in
// 20 s counts as failed and ends the benchmark.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

using TClock = std::chrono::steady_clock;

// Seconds from fork to the first MapNotify of a top-level window; negative on failure.
double TimeToMapped(xcb_connection_t *connection, xcb_window_t root, char **command)
{
    const TClock::time_point start = TClock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    if (child < 0)
        return -1;
    double seconds = -1;
    const TClock::time_point deadline = start + std::chrono::seconds(20);
    while (seconds < 0 && TClock::now() < deadline) {
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        poll(&fd, 1, int(std::max<long long>(1, left.count())));
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (map->event == root && !map->override_redirect && seconds < 0)
                    seconds = std::chrono::duration<double>(TClock::now() - start).count();
            }
            std::free(event);
        }
        int status = 0;
        if (seconds < 0 && waitpid(child, &status, WNOHANG) == child)
            return -1;  // ended without a window
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // Let the unmapping and destruction reach us before the next run starts.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
        std::free(event);
    return seconds;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Print(const char *what, const std::vector<double> &v, double scale, const char *unit)
{
    std::printf("%-10s min %8.2f  median %8.2f  max %8.2f %s\n", what, *std::min_element(v.begin(), v.end()) * scale,
                Median(v) * scale, *std::max_element(v.begin(), v.end()) * scale, unit);
}

}  // namespace

int main(int argc, char **argv)
{
    int split = 2;
    while (split < argc && std::strcmp(argv[split], "--") != 0)
        ++split;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    if (runs < 1 || split <= 2 || split + 1 >= argc) {
        std::fprintf(stderr, "usage: bench_startup RUNS PROGRAM [ARG...] -- PEER [ARG...]\n");
        return 2;
    }
    argv[split] = nullptr;
    char **program = argv + 2, **peer = argv + split + 1;

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_startup: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    // One run of each not counted: the file cache and the X server warm up.
    if (TimeToMapped(connection, root, program) < 0 || TimeToMapped(connection, root, peer) < 0) {
        std::fprintf(stderr, "bench_startup: a program mapped no window\n");
        return 1;
    }
    std::vector<double> a, b, ratios;
    for (int i = 0; i < runs; ++i) {
        const double x = TimeToMapped(connection, root, program), y = TimeToMapped(connection, root, peer);
        if (x < 0 || y < 0) {
            std::fprintf(stderr, "bench_startup: a program mapped no window\n");
            return 1;
        }
        a.push_back(x);
        b.push_back(y);
        ratios.push_back(x / y);
    }
    std::printf("start -> first window mapped, %d runs each, in turns\n", runs);
    Print("program", a, 1e3, "ms");
    Print("peer", b, 1e3, "ms");
    Print("ratio", ratios, 1, "");
    xcb_disconnect(connection);
    return 0;
}
