// The program's start. The command line runs here, on the core alone; for a
// window this process becomes relieva-window, beside it, so that a command
// line never loads the libraries of Qt's GUI and widgets, about as long to
// load as a small export takes.
#include "cli/uCliExport.h"
#include "cli/uCliOptions.h"
#include "elevation/grid/uPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (WantsCommandLine(arguments)) {
        QCoreApplication app(argc, argv);
        return RunCommandLine(QCoreApplication::arguments());
    }
    // The same process and arguments: whoever started the program waits for
    // the window's exit status and sees its own process.
    const QString window =
        QFileInfo(bil::executablePath()).absolutePath() + QStringLiteral("/relieva-window");
    ::execv(QFile::encodeName(window).constData(), argv);
    std::fprintf(stderr, "relieva: the window's program \"%s\" cannot be started: %s.\n",
                 QFile::encodeName(window).constData(), std::strerror(errno));
    return 1;
}
