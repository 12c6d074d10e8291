#pragma once

// Start-up measuring hook for bench_start: with CORVENA_STARTUP_MARK set in
// the environment, one line (StartupMarkLine) goes to stdout as soon as the
// given window has been exposed and painted for the first time, so the bench
// can time the start and read the process's memory at that moment. Without
// the variable nothing is installed. Header-only so that the bare window the
// bench compares against marks its start in exactly the same way.

#include "FirstPaint.h"

#include <cstdio>

inline constexpr char StartupMarkLine[] = "corvena-startup-mark: window shown";

inline void markStartupWhenShown(QWidget *window)
{
    if (!window || !qEnvironmentVariableIsSet("CORVENA_STARTUP_MARK"))
        return;
    afterFirstPaint(window, window, [] {
        std::fputs(StartupMarkLine, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
}
