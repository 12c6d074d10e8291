// The remembered password's hex form, as read back from the settings file.
#include "FuzzSupport.h"
#include "core/settings/PasswordCipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = FuzzSupport::text(data, size);
    const QByteArray key = passwordKey();
    QString error;
    desDecryptHex(input, key, &error);

    // Any password the user types comes back as typed, unless it ends in
    // NUL characters (they are the padding and are dropped).
    if (!input.endsWith(QChar(0))) {
        const QString hex = desEncryptHex(input, key, &error);
        if (error.isEmpty()) {
            const QString back = desDecryptHex(hex, key, &error);
            FUZZ_CHECK(error.isEmpty());
            FUZZ_CHECK(back == input);
        }
    }
    return 0;
}
