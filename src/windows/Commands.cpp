#include "Commands.h"

#include "toolkit/Errors.h"
#include "toolkit/Platform.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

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

// The cached pictures belong to the application object, which deletes them with itself: a pixmap must not
// outlive the GUI it was made for, as one in a static would.
class PictureCache : public QObject
{
public:
    explicit PictureCache(QObject* application) : QObject(application) {}

    static PictureCache& Instance()
    {
        static QPointer<PictureCache> cache;
        if (!cache)
            cache = new PictureCache(tk::Require(QCoreApplication::instance(), "application object"));
        return *cache;
    }

    QPixmap Get(const QString& fileName)
    {
        QPixmap& picture = pictures_[fileName];
        if (picture.isNull())
            picture = tk::LoadPicture(fileName);
        return picture;
    }

private:
    QHash<QString, QPixmap> pictures_;
};

} // namespace

QPixmap Picture002()
{
    return PictureCache::Instance().Get(QStringLiteral("002.png"));
}

QPixmap PictureIcon48()
{
    return PictureCache::Instance().Get(QStringLiteral("Icon-48.png"));
}
