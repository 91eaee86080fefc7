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
    FUZZ_CHECK(setExtractFolder(archive, scratch.target()).ok());
    const auto members = memberInfo(archive, -1);
    FUZZ_CHECK(members.ok());
    const int count = members->index;
    FUZZ_CHECK(count >= 0);
    for (int i = 0; i < count; ++i) {
        const auto info = memberInfo(archive, i);
        if (!info)
            continue;
        FUZZ_CHECK(info->index == i);
        const ZipResult result = extractMember(archive, i, info->name);
        if (info->isSymlink)
            FUZZ_CHECK(!result && result.error().kind == ZipFailure::Unsafe);
    }
    // Indexes beyond the directory are refused, not read.
    const auto beyond = memberInfo(archive, count);
    FUZZ_CHECK(!beyond && beyond.error().kind == ZipFailure::BadArgument);
    const ZipResult extracted = extractMember(archive, count, QStringLiteral("x"));
    FUZZ_CHECK(!extracted && extracted.error().kind == ZipFailure::BadArgument);
    closeArchive(archive);
    scratch.checkContained();
    return 0;
}
