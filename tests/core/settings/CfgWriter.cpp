// Saves client.cfg in a loop, the two settings of CfgCrashSettings in turn,
// until it is killed. Used by tst_cfgcrash. Usage: corvena-cfgwriter FILE
#include "CfgCrashSettings.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::puts("writing");
    std::fflush(stdout);
    for (bool second = true;; second = !second) {
        const CfgCrashSettings s = cfgCrashSettings(second);
        if (!saveSettings(path, s.user, s.sys))
            return 1;
    }
}
