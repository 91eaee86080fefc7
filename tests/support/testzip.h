#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <zip.h>

// Builds small ZIP archives for the tests, with any member name, attributes and extra fields,
// the way other archivers (or hostile ones) write them.
struct TestZipMember
{
    TestZipMember(QByteArray memberName, QByteArray memberData)
        : name(std::move(memberName))
        , data(std::move(memberData))
    {}

    QByteArray name;
    QByteArray data;
    quint32 externalAttributes = 0x20; // DOS: archive
    bool madeOnUnix = false;           // then the high 16 bits are a Unix mode
    QByteArray localExtra;
    int dosYear = 2020, dosMonth = 6, dosDay = 15, dosHour = 12, dosMinute = 30, dosSecond = 10;
};

inline QByteArray makeTestZip(const QList<TestZipMember>& members)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("t.zip"));
    zipFile zip = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return {};
    for (const TestZipMember& m : members) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = uInt(m.dosYear);
        info.tmz_date.tm_mon = uInt(m.dosMonth - 1);
        info.tmz_date.tm_mday = uInt(m.dosDay);
        info.tmz_date.tm_hour = uInt(m.dosHour);
        info.tmz_date.tm_min = uInt(m.dosMinute);
        info.tmz_date.tm_sec = uInt(m.dosSecond);
        info.external_fa = m.externalAttributes;
        const uLong madeBy = (m.madeOnUnix ? 3u << 8 : 0u) | 20u;
        zipOpenNewFileInZip4_64(zip, m.name.constData(), &info,
                                m.localExtra.isEmpty() ? nullptr : m.localExtra.constData(),
                                uInt(m.localExtra.size()), nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0);
        zipWriteInFileInZip(zip, m.data.constData(), unsigned(m.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// An extended-timestamp extra field with the given flags and times, in that order.
inline QByteArray unixTimeExtra(quint8 flags, const QList<qint32>& times)
{
    QByteArray extra;
    const int size = 1 + 4 * int(times.size());
    extra.append(char(0x55)).append(char(0x54)).append(char(size & 0xff)).append(char(size >> 8));
    extra.append(char(flags));
    for (qint32 t : times) {
        for (int i = 0; i < 4; ++i)
            extra.append(char((quint32(t) >> (8 * i)) & 0xff));
    }
    return extra;
}
