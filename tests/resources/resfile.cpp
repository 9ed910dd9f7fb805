/*
 * Reads .res files and version records through Cursor, whose reads stop at a given end and record
 * the first failure. readResFile walks the entries one by one: two sizes, type and name ids, an
 * aligned fixed part, then the data at the header's end, the next entry starting dword-aligned
 * after it. readNode reads one version block (length, value length, type, key, aligned value) and
 * then its children recursively until the block's end. A failure anywhere fills the error text and
 * returns nullopt.
 */
#include "resfile.h"

#include <QtEndian>

namespace {

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
constexpr qsizetype alignedToDword(qsizetype offset)
{
    return (offset + 3) & ~qsizetype(3);
}

// Little-endian reads within [0, end) of the data; the first failed read sets the error and sticks.
class Cursor
{
public:
    Cursor(const QByteArray& data, qsizetype pos, qsizetype end) : m_data(data), m_pos(pos), m_end(end) {}

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    qsizetype pos() const { return m_pos; }
    void seek(qsizetype pos) { m_pos = pos; }

    // take advances first, so the value is read from the bytes just passed; a failed take returns
    // 0 without reading.
    quint16 word() { return take(2) ? qFromLittleEndian<quint16>(m_data.constData() + m_pos - 2) : 0; }
    quint32 dword() { return take(4) ? qFromLittleEndian<quint32>(m_data.constData() + m_pos - 4) : 0; }

    QByteArray bytes(qsizetype n) { return take(n) ? m_data.mid(m_pos - n, n) : QByteArray(); }

    // Stops at a zero unit or at the first failed read, keeping what was read before it.
    QString zeroTerminatedText()
    {
        QString text;
        while (ok()) {
            const quint16 c = word();
            if (c == 0)
                break;
            text.append(QChar(c));
        }
        return text;
    }

    ResourceId id()
    {
        // Peeks without consuming, so it checks the bound itself; FF FF 10 00 gives number 16,
        // anything else is read as a name.
        if (m_pos + 2 <= m_end && qFromLittleEndian<quint16>(m_data.constData() + m_pos) == 0xFFFF) {
            word();
            return {word(), {}};
        }
        return {0, zeroTerminatedText()};
    }

    void fail(const QString& why)
    {
        if (ok())
            m_error = why;
    }

private:
    bool take(qsizetype n)
    {
        // Once the cursor has failed, take still returns false, so every later read yields zero or
        // empty.
        if (n < 0 || m_pos + n > m_end) {
            fail(QStringLiteral("truncated at offset %1").arg(m_pos));
            return false;
        }
        m_pos += n;
        return ok();
    }

    const QByteArray& m_data;
    qsizetype m_pos;
    qsizetype m_end;
    QString m_error;
};

std::optional<VersionNode> readNode(const QByteArray& data, qsizetype start, qsizetype limit, QString* error)
{
    Cursor header(data, start, limit);
    const quint16 length = header.word();
    const quint16 valueLength = header.word();
    VersionNode node;
    node.type = header.word();
    if (header.ok() && (length < 6 || start + length > limit))
        header.fail(QStringLiteral("block at offset %1 has a bad length %2").arg(start).arg(length));
    const qsizetype end = start + length;
    // When the header failed, the end equals the start, so every read below fails without touching
    // the data.
    Cursor in(data, header.pos(), header.ok() ? end : header.pos());
    node.key = in.zeroTerminatedText();
    in.seek(alignedToDword(in.pos()));
    // A text value counts UTF-16 units, a binary one bytes; some compilers count text past the block's end.
    const qsizetype valueBytes =
        node.type == 1 ? qMin<qsizetype>(2 * valueLength, end - in.pos()) : valueLength;
    if (in.ok() && valueBytes > 0)
        node.value = in.bytes(valueBytes);
    if (!header.ok() || !in.ok()) {
        *error = header.ok() ? in.error() : header.error();
        return std::nullopt;
    }
    // Each child's length word lies inside end because its readNode succeeded; a child at 40 with
    // length 22 puts the next at 64.
    for (qsizetype pos = alignedToDword(in.pos()); pos < end;) {
        auto child = readNode(data, pos, end, error);
        if (!child)
            return std::nullopt;
        pos = alignedToDword(pos + qFromLittleEndian<quint16>(data.constData() + pos));
        node.children.append(*std::move(child));
    }
    return node;
}

} // namespace

std::optional<QList<Resource>> readResFile(const QByteArray& file, QString* error)
{
    QList<Resource> resources;
    qsizetype pos = 0;
    bool first = true;
    while (pos < file.size()) {
        Cursor in(file, pos, file.size());
        const quint32 dataSize = in.dword();
        const quint32 headerSize = in.dword();
        Resource resource;
        resource.type = in.id();
        resource.name = in.id();
        in.seek(alignedToDword(in.pos()));
        in.dword(); // DataVersion
        in.word();  // MemoryFlags
        resource.language = in.word();
        // The header must be at least 32 bytes and hold 8 more bytes past the language, which are
        // skipped.
        if (in.ok() && (headerSize < 32 || in.pos() + 8 > pos + qsizetype(headerSize)))
            in.fail(
                QStringLiteral("resource at offset %1 has a bad header size %2").arg(pos).arg(headerSize));
        // The data starts at the header's end, whatever lies between.
        in.seek(pos + headerSize);
        resource.data = in.bytes(dataSize);
        if (!in.ok()) {
            *error = in.error();
            return std::nullopt;
        }
        // Only the first entry can be the opener: no data, with type and name both number 0; a
        // later such entry is kept.
        const bool opener = first && dataSize == 0 && resource.type.is(0) && resource.name.is(0);
        if (!opener)
            resources.append(resource);
        first = false;
        pos = alignedToDword(in.pos());
    }
    return resources;
}

std::optional<VersionNode> readVersionRecord(const QByteArray& data, QString* error)
{
    return readNode(data, 0, data.size(), error);
}

// Returns the first child with that key, or nullptr.
const VersionNode* VersionNode::child(const QString& childKey) const
{
    for (const VersionNode& c : children) {
        if (c.key == childKey)
            return &c;
    }
    return nullptr;
}

QString VersionNode::text() const
{
    // An odd trailing byte is dropped and the text ends at the first NUL, so "1.0" followed by a
    // NUL gives "1.0".
    QString t = QString::fromUtf16(reinterpret_cast<const char16_t*>(value.constData()), value.size() / 2);
    const qsizetype nul = t.indexOf(QChar(0));
    return nul < 0 ? t : t.left(nul);
}
