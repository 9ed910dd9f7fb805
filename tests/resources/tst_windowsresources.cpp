/*
 * Compiles the application's resource script once at start-up, parses the resulting .res file into
 * a list of resources, and keeps its single version record. Every test then reads that shared
 * state. initTestCase must succeed first, since m_resources and m_version are filled only there,
 * and the helpers resources(), manifestText() and stringTable() read from them. The version tests
 * walk the VersionNode tree by key. The icon test cross-checks the group directory against the
 * separate icon image resources. The manifest tests parse the manifest resource as XML, either
 * completely or while tracking the current element path to collect attribute values.
 */
#include "resfile.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtEndian>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// Compiles resources/Ratix.rc with the MinGW resource compiler, as a Windows build would, and checks what
// lands in the executable: the version record, the icon group and the manifest.
class tst_WindowsResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixedVersions();
    void versionStrings_data();
    void versionStrings();
    void otherVersionStringsAreEmpty();
    void translationMatchesStringTable();
    void iconGroupMatchesItsImages();
    void manifestIsReadable();
    void manifest_data();
    void manifest();

private:
    QList<const Resource*> resources(quint16 type) const;
    QByteArray manifestText() const;
    const VersionNode* stringTable() const;

    QTemporaryDir m_dir;
    // Filled once by initTestCase; no test changes them afterwards.
    QList<Resource> m_resources;
    VersionNode m_version;
};

void tst_WindowsResources::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString res = m_dir.filePath(u"Ratix.res"_s);
    QProcess windres;
    windres.setWorkingDirectory(m_dir.path());
    // No MinGW compiler on Linux: the build's own compiler preprocesses the script.
    windres.start(QString::fromUtf8(WINDRES_PROGRAM),
                  {u"--preprocessor="_s + QString::fromUtf8(RC_PREPROCESSOR), u"--preprocessor-arg=-E"_s,
                   u"--preprocessor-arg=-xc"_s, u"--preprocessor-arg=-DRC_INVOKED"_s, u"--input"_s,
                   QString::fromUtf8(RATIX_RC), u"--output"_s, res, u"--output-format=res"_s});
    QVERIFY2(windres.waitForStarted(),
             qPrintable(u"cannot run %1 (package binutils-mingw-w64-x86-64)"_s.arg(windres.program())));
    // waitForFinished gives up after Qt's default 30 seconds, so a compiler that runs longer fails
    // the test here.
    QVERIFY(windres.waitForFinished());
    // A crash or a nonzero exit shows the compiler's standard error as the failure message.
    QVERIFY2(windres.exitStatus() == QProcess::NormalExit && windres.exitCode() == 0,
             windres.readAllStandardError().constData());

    QFile file(res);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    // The result converts to false on failure, and the reason is left in error for the message.
    auto parsed = readResFile(file.readAll(), &error);
    QVERIFY2(parsed, qPrintable(error));
    m_resources = *parsed;

    // GetFileVersionInfo looks for the record under the number 1 only.
    const auto versions = resources(ResType::Version);
    // No version resource, or more than one, fails here, before any test reads m_version.
    QCOMPARE(versions.size(), 1);
    QVERIFY(versions.first()->name.is(1));
    auto version = readVersionRecord(versions.first()->data, &error);
    QVERIFY2(version, qPrintable(error));
    // The root node's value is the fixed block that fixedVersions decodes; its children hold
    // StringFileInfo and VarFileInfo.
    QCOMPARE(version->key, u"VS_VERSION_INFO"_s);
    m_version = *version;
}

// Returns pointers into m_resources in file order. They stay valid because nothing changes
// m_resources after initTestCase.
QList<const Resource*> tst_WindowsResources::resources(quint16 type) const
{
    QList<const Resource*> found;
    for (const Resource& r : m_resources) {
        if (r.type.is(type))
            found.append(&r);
    }
    return found;
}

QByteArray tst_WindowsResources::manifestText() const
{
    const auto manifests = resources(ResType::Manifest);
    // Anything but exactly one manifest gives empty text, so every manifest() row then fails with
    // nothing found.
    return manifests.size() == 1 ? manifests.first()->data : QByteArray();
}

const VersionNode* tst_WindowsResources::stringTable() const
{
    const VersionNode* info = m_version.child(u"StringFileInfo"_s);
    // No table or several give null, which each caller checks before use.
    return info && info->children.size() == 1 ? &info->children.first() : nullptr;
}

void tst_WindowsResources::fixedVersions()
{
    const QByteArray& fixed = m_version.value;
    QCOMPARE(fixed.size(), 52); // VS_FIXEDFILEINFO
    // dword(i) reads the little-endian 32-bit word at byte offset 4 * i. Each version is packed as
    // two 16-bit parts per word, high part first, so 0x00010001 reads as 1.1. Word 1 is not
    // checked.
    const auto dword = [&](int index) { return qFromLittleEndian<quint32>(fixed.constData() + 4 * index); };
    QCOMPARE(dword(0), 0xFEEF04BDu);
    QCOMPARE(dword(2), 0x00010001u); // file version 1.1
    QCOMPARE(dword(3), 0x00000000u); //              .0.0
    QCOMPARE(dword(4), 0x00010001u); // product version 1.1
    QCOMPARE(dword(5), 0x00000000u); //                 .0.0
}

void tst_WindowsResources::versionStrings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("file version") << u"FileVersion"_s << u"1.1.0.0"_s;
    QTest::newRow("release") << u"Release"_s << u"Final"_s;
    QTest::newRow("file name") << u"OriginalFilename"_s << u"Ratix.exe"_s;
}

void tst_WindowsResources::versionStrings()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    const VersionNode* table = stringTable();
    QVERIFY2(table, "expected exactly one string table");
    const VersionNode* entry = table->child(key);
    QVERIFY2(entry, qPrintable(key));
    QCOMPARE(entry->text(), text);
}

void tst_WindowsResources::otherVersionStringsAreEmpty()
{
    const QSet<QString> withText{u"FileVersion"_s, u"Release"_s, u"OriginalFilename"_s};
    const VersionNode* table = stringTable();
    QVERIFY(table);
    // Requiring more entries than the three with text makes sure the loop checks at least one
    // empty entry.
    QVERIFY(table->children.size() > withText.size());
    for (const VersionNode& entry : table->children) {
        if (!withText.contains(entry.key))
            QVERIFY2(entry.text().isEmpty(), qPrintable(entry.key + u" = "_s + entry.text()));
    }
}

// Explorer shows the strings only when the translation names the table they sit in.
void tst_WindowsResources::translationMatchesStringTable()
{
    const VersionNode* table = stringTable();
    QVERIFY(table);
    const VersionNode* varInfo = m_version.child(u"VarFileInfo"_s);
    QVERIFY(varInfo);
    const VersionNode* translation = varInfo->child(u"Translation"_s);
    QVERIFY(translation);
    QCOMPARE(translation->value.size(), 4);
    // The value is two little-endian 16-bit words, language then code page. The table key must be
    // both as four hex digits each: 0x0407 and 0x04E4 give "040704E4". Both sides are upper-cased,
    // so the case of the hex letters does not matter.
    const quint16 language = qFromLittleEndian<quint16>(translation->value.constData());
    const quint16 codePage = qFromLittleEndian<quint16>(translation->value.constData() + 2);
    QCOMPARE(table->key.toUpper(),
             u"%1%2"_s.arg(language, 4, 16, QChar(u'0')).arg(codePage, 4, 16, QChar(u'0')).toUpper());
}

void tst_WindowsResources::iconGroupMatchesItsImages()
{
    const auto groups = resources(ResType::GroupIcon);
    QCOMPARE(groups.size(), 1);
    const QByteArray& group = groups.first()->data;
    // The 6-byte header holds a reserved word, the type and the image count, all little-endian.
    // Each 14-byte directory entry follows it.
    QVERIFY(group.size() >= 6);
    const auto word = [](const QByteArray& data, qsizetype at) {
        return qFromLittleEndian<quint16>(data.constData() + at);
    };
    QCOMPARE(word(group, 2), quint16(1)); // icons, not cursors
    const int count = word(group, 4);
    QCOMPARE(count, 7);
    // With 7 entries the group must be exactly 6 + 14 * 7 = 104 bytes, so trailing bytes fail too.
    QCOMPARE(group.size(), 6 + 14 * count);

    const auto images = resources(ResType::Icon);
    QCOMPARE(images.size(), count);
    QList<int> sides;
    for (int i = 0; i < count; ++i) {
        const char* entry = group.constData() + 6 + 14 * i;
        // A width or height byte of 0 stands for 256, which one byte cannot hold.
        const int width = quint8(entry[0]) ? quint8(entry[0]) : 256;
        const int height = quint8(entry[1]) ? quint8(entry[1]) : 256;
        // Bytes 8 to 11 of an entry give the image's size in bytes; bytes 12 and 13 give the id of
        // the Icon resource that holds it.
        const quint32 bytes = qFromLittleEndian<quint32>(entry + 8);
        const quint16 id = qFromLittleEndian<quint16>(entry + 12);
        const auto image = std::find_if(images.begin(), images.end(), [&](auto r) { return r->name.is(id); });
        QVERIFY2(image != images.end(), qPrintable(u"no icon image %1"_s.arg(id)));
        const QByteArray& data = (*image)->data;
        QCOMPARE(quint32(data.size()), bytes);

        // An image is either a PNG or a bitmap whose height counts the colour and mask halves.
        int imageWidth = 0;
        int imageHeight = 0;
        if (data.startsWith("\x89PNG\r\n\x1a\n")) {
            // After the 8-byte signature come the first chunk's length and type, so the big-endian
            // width and height of IHDR sit at bytes 16 and 20.
            QVERIFY(data.size() >= 24);
            imageWidth = qFromBigEndian<quint32>(data.constData() + 16);
            imageHeight = qFromBigEndian<quint32>(data.constData() + 20);
        } else {
            QVERIFY(data.size() >= 40);
            // The bitmap header's first field is its own size, 40. The width is at byte 4 and the
            // height at byte 8.
            QCOMPARE(qFromLittleEndian<quint32>(data.constData()), 40u);
            imageWidth = qFromLittleEndian<qint32>(data.constData() + 4);
            // The stored height covers both halves, so a 32-pixel icon stores 64 and this halves
            // it back to 32.
            imageHeight = qFromLittleEndian<qint32>(data.constData() + 8) / 2;
        }
        QCOMPARE(imageWidth, width);
        QCOMPARE(imageHeight, height);
        sides.append(width);
    }
    // Sorting makes the check independent of entry order; a duplicated size would appear twice and
    // fail.
    std::sort(sides.begin(), sides.end());
    QCOMPARE(sides, (QList<int>{16, 20, 24, 32, 40, 48, 256}));
}

void tst_WindowsResources::manifest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    // Paths are local element names joined by "/" from the root, as manifest() builds them.
    const QString controls = u"assembly/dependency/dependentAssembly/assemblyIdentity"_s;
    const QString supportedOs = u"assembly/compatibility/application/supportedOS"_s;
    QTest::newRow("name") << u"assembly/assemblyIdentity"_s << u"name"_s << u"Ratix"_s;
    QTest::newRow("version") << u"assembly/assemblyIdentity"_s << u"version"_s << u"1.1.0.0"_s;
    QTest::newRow("as invoker")
        << u"assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel"_s << u"level"_s
        << u"asInvoker"_s;
    QTest::newRow("common controls") << controls << u"name"_s << u"Microsoft.Windows.Common-Controls"_s;
    QTest::newRow("common controls 6") << controls << u"version"_s << u"6.0.0.0"_s;
    QTest::newRow("windows 8.1") << supportedOs << u"Id"_s << u"{1f676c76-80e1-4239-95bb-83d0f6d0da78}"_s;
    QTest::newRow("windows 10") << supportedOs << u"Id"_s << u"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"_s;
}

// Windows reads the manifest only under the number 1, and refuses to start a program whose manifest is not
// well-formed XML.
void tst_WindowsResources::manifestIsReadable()
{
    const auto manifests = resources(ResType::Manifest);
    QCOMPARE(manifests.size(), 1);
    QVERIFY(manifests.first()->name.is(1));
    QXmlStreamReader xml(manifests.first()->data);
    // The reader reports an error only when it reaches the bad spot, so the whole text must be
    // read.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

void tst_WindowsResources::manifest()
{
    QFETCH(QString, path);
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    QXmlStreamReader xml(manifestText());
    QStringList elements;
    QStringList found;
    // The loop stops at the end of the document or at the first error. elements is the stack of
    // open elements: a start pushes its name and an end pops it, so joining the stack gives the
    // current path.
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (xml.isStartElement()) {
            elements.append(xml.name().toString());
            // Each element at the path adds its attribute's value, empty where the attribute is
            // missing. A row passes if any of several such elements carries the value, as with the
            // two supportedOS entries.
            if (elements.join(u'/') == path)
                found.append(xml.attributes().value(attribute).toString());
        } else if (xml.isEndElement()) {
            elements.removeLast();
        }
    }
    // On failure the message lists every value found at the path.
    QVERIFY2(found.contains(value), qPrintable(path + u": "_s + found.join(u", "_s)));
}

QTEST_GUILESS_MAIN(tst_WindowsResources)
#include "tst_windowsresources.moc"
