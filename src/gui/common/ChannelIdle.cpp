#include "ChannelIdle.h"

#include "core/service/ServiceClient.h"

#include <QPointer>
#include <QTimer>

void whenChannelIdle(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, [context, fn = std::move(fn)]() mutable {
        if (serviceClient && serviceClient->isWaiting()) {
            QTimer::singleShot(50, context, [context, fn = std::move(fn)]() mutable {
                whenChannelIdle(context, std::move(fn));
            });
            return;
        }
        fn();
    });
}
