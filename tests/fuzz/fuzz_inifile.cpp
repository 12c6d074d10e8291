// The settings file reader, on any bytes a damaged or edited file may hold,
// and a write into such a file.
#include "FuzzSupport.h"
#include "core/settings/IniFile.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = FuzzSupport::scratchPath(QStringLiteral("client.cfg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QString key = QStringLiteral("key");
    const QString section = QStringLiteral("client");
    {
        IniFile ini(path);
        ini.readString(section, QStringLiteral("user"), QString());
        ini.readInteger(section, QStringLiteral("codetime"), 5);
        ini.readBool(section, QStringLiteral("repwd"), false);
        // A value the file already has keeps its place; a new one is added.
        const QString value = QStringLiteral("v%1").arg(size);
        if (ini.writeString(section, key, value)) {
            IniFile back(path);
            FUZZ_CHECK(back.readString(section, key, QString()) == value);
        }
    }
    return 0;
}
