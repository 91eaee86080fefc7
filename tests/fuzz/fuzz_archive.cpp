// Any bytes as an archive, unpacked the way the default files are: every member under its
// cleaned name, into a folder that is emptied again afterwards.
#include "install/unzip.h"

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::ExtractionScratch scratch;

    ZipArchive* archive = openArchiveFromMemory(reinterpret_cast<const char*>(data), qint64(size));
    if (!archive)
        return 0;
    scratch.reset();
    FUZZ_CHECK(setExtractFolder(archive, scratch.target()) == ZipResult::Ok);
    ZipMemberInfo info;
    FUZZ_CHECK(memberInfo(archive, -1, info) == ZipResult::Ok);
    const int count = info.index;
    FUZZ_CHECK(count >= 0);
    for (int i = 0; i < count; ++i) {
        if (memberInfo(archive, i, info) != ZipResult::Ok)
            continue;
        FUZZ_CHECK(info.index == i);
        const ZipResult result = extractMember(archive, i, info.name);
        if (info.isSymlink)
            FUZZ_CHECK(result == ZipResult::Unsafe);
    }
    // Indexes beyond the directory are refused, not read.
    FUZZ_CHECK(memberInfo(archive, count, info) == ZipResult::BadArgument);
    FUZZ_CHECK(extractMember(archive, count, QStringLiteral("x")) == ZipResult::BadArgument);
    closeArchive(archive);
    scratch.checkContained();
    return 0;
}
