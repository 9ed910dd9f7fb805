#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Reader for the 32-bit .res files that resource compilers write, and for the version record inside one.
// Every read is bounds-checked: a malformed file gives an error text, never a read past the data.

// A resource type or name: a number, or a text when the script used a name (IDI_ICON1).
struct ResourceId
{
    quint16 number = 0;
    QString text;

    bool is(quint16 n) const { return text.isEmpty() && number == n; }
};

struct Resource
{
    ResourceId type;
    ResourceId name;
    quint16 language = 0;
    QByteArray data;
};

namespace ResType {
constexpr quint16 Icon = 3;
constexpr quint16 GroupIcon = 14;
constexpr quint16 Version = 16;
constexpr quint16 Manifest = 24;
} // namespace ResType

// The resources of a .res file, in file order, without the empty entry that opens every such file.
std::optional<QList<Resource>> readResFile(const QByteArray& file, QString* error);

// One block of a version record (VS_VERSIONINFO, StringFileInfo, a string table, a string, Var).
struct VersionNode
{
    QString key;
    quint16 type = 0; // 1: the value is text, 0: binary
    QByteArray value;
    QList<VersionNode> children;

    const VersionNode* child(const QString& childKey) const;
    QString text() const;
};

std::optional<VersionNode> readVersionRecord(const QByteArray& data, QString* error);
