#pragma once

#include <QPixmap>

// The small valid/invalid mark drawn beside a form field (16 x 16): a green
// tick or a red cross.
QPixmap markPixmap(bool valid);
