#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// A small captcha picture: the digits of `code` on a light background with a
// little noise, as a GIF89a image (the format the client loads it as).
QByteArray captchaGif(const QString &code, quint32 noiseSeed = 1);

} // namespace sim
