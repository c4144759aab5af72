// One fork of a host: `child()` runs in the child, its result the child's exit
// status; the parent waits and checks that the child ended with 0.
#ifndef QELERROR_TESTS_LIFECYCLE_FORK_CHILD_H
#define QELERROR_TESTS_LIFECYCLE_FORK_CHILD_H

#include <sys/wait.h>
#include <unistd.h>

#include "support/check.h"

template <typename Child>
void ForkChild(Child child) {
    pid_t pid = fork();
    if (pid == 0) _exit(child());
    CHECK(pid > 0);
    int status = 0;
    CHECK(waitpid(pid, &status, 0) == pid);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

#endif
