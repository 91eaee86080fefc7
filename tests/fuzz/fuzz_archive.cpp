// Any bytes as an archive, unpacked the way the default files are: every member under its
// cleaned name, into a folder that is emptied again afterwards.
#include "install/unzip.h"

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::ExtractionScratch scratch;

    ZipArchive* archive = OpenArchiveFromMemory(reinterpret_cast<const char*>(data), qint64(size));
    if (!archive)
        return 0;
    scratch.reset();
    FUZZ_CHECK(SetExtractFolder(archive, scratch.target()) == ZipResult::Ok);
    ZipMemberInfo info;
    FUZZ_CHECK(GetMemberInfo(archive, -1, info) == ZipResult::Ok);
    const int count = info.index;
    FUZZ_CHECK(count >= 0);
    for (int i = 0; i < count; ++i) {
        if (GetMemberInfo(archive, i, info) != ZipResult::Ok)
            continue;
        FUZZ_CHECK(info.index == i);
        const ZipResult result = ExtractMember(archive, i, info.name);
        if (info.isSymlink)
            FUZZ_CHECK(result == ZipResult::Unsafe);
    }
    // Indexes beyond the directory are refused, not read.
    FUZZ_CHECK(GetMemberInfo(archive, count, info) == ZipResult::BadArgument);
    FUZZ_CHECK(ExtractMember(archive, count, QStringLiteral("x")) == ZipResult::BadArgument);
    CloseArchive(archive);
    scratch.checkContained();
    return 0;
}
