#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the system's URL opener. Registered under a slot it does not have, it makes the opener fail.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

inline void routeUrlsTo(QObject* receiver, const char* slot)
{
    for (const char* scheme : {"mailto", "http", "https"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), receiver, slot);
}

inline void unrouteUrls()
{
    for (const char* scheme : {"mailto", "http", "https"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}
