#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

// Runs a check as a user without special rights and returns what it
// returns. The superuser may read and write every file, so a test run as
// root hands the check to a child process that has dropped to the user
// "nobody" (the files the check touches must be reachable for that user).
// The check must not use widgets: in the child only plain code runs.
inline std::string asOrdinaryUser(const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        std::string reply;
        try {
            reply = check();
        } catch (...) {
            ::_exit(3);
        }
        const bool sent =
            ::write(channel[1], reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string reply;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the check as an ordinary user failed");
    return reply;
}
