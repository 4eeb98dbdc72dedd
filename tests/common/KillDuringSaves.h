#pragma once
// Interrupted saves: a child process saves in a loop and is killed with SIGKILL in
// the middle of a save, as a crash or a kill at logout would.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

// Runs `rounds` children, each calling save(i) for i = 0, 1, ... until it is killed
// at a random point of its second save. Returns how many children were killed inside a save.
inline int KillDuringSaves(int rounds, const std::function<void(int)> &save)
{
    std::mt19937 random(12345);
    int killedInSave = 0;
    for (int round = 0; round < rounds; ++round) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return killedInSave;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            for (int i = 0;; ++i) {
                const char began = 1;
                if (::write(fds[1], &began, 1) != 1)
                    ::_exit(1);
                save(i);
            }
        }
        ::close(fds[1]);
        // Two saves begun give the length of one; the kill lands anywhere in the next.
        const auto began = [&] {
            pollfd wait = {fds[0], POLLIN, 0};
            char byte = 0;
            return ::poll(&wait, 1, 10000) == 1 && ::read(fds[0], &byte, 1) == 1;
        };
        const bool first = began();
        const auto start = std::chrono::steady_clock::now();
        const bool inSave = first && began();
        const auto length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now()
                                                                                  - start);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % std::max<long>(1, length.count())));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(fds[0]);
        killedInSave += inSave;
    }
    return killedInSave;
}
