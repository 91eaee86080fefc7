// The version record, alone and inside any file given to GetFileVersionText.
#include "update/fileversion.h"
#include "update/versionrecord.h"

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::MemoryFile input;

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto decoded = VersionRecord::decode(bytes)) {
        const QList<VersionRecord::Translation>& translations = *decoded;
        qsizetype textBytes = 0;
        for (const VersionRecord::Translation& t : translations)
            textBytes += 2 * t.fileVersion.size();
        FUZZ_CHECK(size_t(textBytes) <= VersionRecord::kMaxTextBytes);
        // What was read can be written and read again unchanged.
        const auto reread = VersionRecord::decode(VersionRecord::encode(translations));
        FUZZ_CHECK(reread.ok());
        const QList<VersionRecord::Translation>& again = *reread;
        FUZZ_CHECK(again.size() == translations.size());
        for (qsizetype i = 0; i < again.size(); ++i) {
            FUZZ_CHECK(again[i].language == translations[i].language);
            FUZZ_CHECK(again[i].codePage == translations[i].codePage);
            FUZZ_CHECK(again[i].fileVersion == translations[i].fileVersion);
        }
    }

    input.set(data, size);
    const QString version = fileVersionText(input.path());
    if (!bytes.startsWith("\x7f"
                          "ELF"))
        FUZZ_CHECK(version == QString::fromUtf16(kNoVersionText));
    return 0;
}
