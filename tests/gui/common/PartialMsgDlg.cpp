// A message plug-in that exports only showdlgInfo: the wrapper must never
// call the five entry points it lacks. Each call is recorded as properties
// of the application object for the test to read.
#include "MsgDlg.h"

#include <QCoreApplication>
#include <QVariant>

extern "C" __attribute__((visibility("default"))) void
showdlgInfo(const char *sinfo, bool Center, std::uintptr_t Owner, std::int32_t itime)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    app->setProperty("partial.calls", app->property("partial.calls").toInt() + 1);
    app->setProperty("partial.null", sinfo == nullptr);
    app->setProperty("partial.sinfo", sinfo ? QByteArray(sinfo) : QByteArray());
    app->setProperty("partial.center", Center);
    app->setProperty("partial.owner", QVariant::fromValue<quint64>(Owner));
    app->setProperty("partial.itime", int(itime));
}
