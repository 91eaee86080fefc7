// Archive member names: the clean-up, and the extraction of a member under any name, which must
// never write outside its folder nor make a symbolic link.
#include "install/unzip.h"

#include "fuzzsupport.h"

#include <QFile>
#include <QRegularExpression>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

void checkCleanName(const QString& raw)
{
    static const QRegularExpression parentStep(QStringLiteral("[\\\\/]\\.\\.[\\\\/]"));
    const QString clean = cleanMemberName(raw);
    // Only a leading part is ever dropped, and nothing the clean-up drops is left.
    FUZZ_CHECK(raw.endsWith(clean));
    FUZZ_CHECK(!clean.startsWith(u'/') && !clean.startsWith(u'\\'));
    FUZZ_CHECK(!(clean.size() >= 2 && clean.at(1) == u':' && clean.at(0).unicode() < 128 &&
                 clean.at(0).isLetter()));
    FUZZ_CHECK(!parentStep.match(clean).hasMatch());
    FUZZ_CHECK(cleanMemberName(clean) == clean);
}

// Where a file member named `name` lands below the folder, when it is extracted.
QString landingPath(const QString& folder, const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QStringList parts = name.split(separators, Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return folder + u'/' + parts.join(u'/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::ExtractionScratch scratch;

    FuzzedDataProvider in(data, size);
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    const std::string rawName = in.ConsumeRandomLengthString(512);
    const std::string content = in.ConsumeRemainingBytesAsString();

    Fuzz::ZipMember member;
    member.name = QByteArray(rawName.data(), qsizetype(rawName.size()));
    member.data = QByteArray(content.data(), qsizetype(content.size()));
    member.externalAttributes = (mode & 1 ? ZipFolder : 0) | (mode & 2 ? ZipReadOnly : 0);
    const bool onUnix = mode & 4;
    static constexpr uint32_t kUnixModes[] = {0100644, 040755, 0120777, 0};
    const uint32_t unixMode = kUnixModes[(mode >> 3) & 3];
    if (onUnix) {
        member.madeBy = 3 << 8 | 20;
        member.externalAttributes |= unixMode << 16;
    }
    const bool symlink = onUnix && unixMode == 0120777;
    // Twice: the second copy finds the first one in its way.
    const bool twice = mode & 32;
    const QByteArray archiveBytes =
        Fuzz::makeStoredZip(twice ? QList{member, member} : QList{member});

    const QString rawText = QString::fromUtf8(member.name);
    checkCleanName(rawText);

    ZipArchive* archive = openArchiveFromMemory(archiveBytes.constData(), archiveBytes.size());
    FUZZ_CHECK(archive);
    scratch.reset();
    FUZZ_CHECK(setExtractFolder(archive, scratch.target()).ok());
    const auto first = memberInfo(archive, 0);
    FUZZ_CHECK(first.ok());
    const ZipMemberInfo& info = *first;
    FUZZ_CHECK(info.name == cleanMemberName(rawText));
    FUZZ_CHECK(info.isSymlink == symlink);

    const bool folder = (member.externalAttributes & ZipFolder) || (onUnix && unixMode == 040755) ||
                        info.name.endsWith(u'/') || info.name.endsWith(u'\\');
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        const ZipResult result = extractMember(archive, i, info.name);
        scratch.checkContained();
        if (symlink)
            FUZZ_CHECK(!result && result.error().kind == ZipFailure::Unsafe);
        if (result && !folder && !info.name.contains(QChar(0))) {
            QFile file(landingPath(scratch.target(), info.name));
            FUZZ_CHECK(file.open(QIODevice::ReadOnly));
            FUZZ_CHECK(file.readAll() == member.data);
        }
    }
    // The raw name, as a caller that skipped the clean-up would pass it.
    static_cast<void>(extractMember(archive, 0, rawText));
    scratch.checkContained();

    closeArchive(archive);
    return 0;
}
