#include "Commands.h"

#include "toolkit/Platform.h"

#include <stdexcept>

void OpenManual()
{
    try {
        tk::OpenUrl(QString::fromLatin1(Addresses::UserManual));
    } catch (const std::exception&) {
        // Without a browser there is nothing more to do; the menu stays usable.
    }
}

namespace {
QPixmap cachedPicture(QPixmap& cache, const QString& fileName)
{
    if (cache.isNull())
        cache = tk::LoadPicture(fileName);
    return cache;
}
} // namespace

QPixmap Picture002()
{
    static QPixmap cache;
    return cachedPicture(cache, QStringLiteral("002.png"));
}

QPixmap PictureIcon48()
{
    static QPixmap cache;
    return cachedPicture(cache, QStringLiteral("Icon-48.png"));
}
