// corvalin-logwriter <count> <text>: tries to append <count> lines of <text> to the update log
// and prints how many WriteUpdateLog reported as written.
#include "update/updatelog.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    const int count = std::atoi(argv[1]);
    const QString text = QString::fromUtf8(argv[2]);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (writeUpdateLog(text).ok())
            ++written;
    }
    std::printf("%d\n", written);
    return 0;
}
