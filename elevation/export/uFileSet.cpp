#include "elevation/export/uFileSet.h"

#include "elevation/grid/uPaths.h"
#include "elevation/grid/uTypes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

[[noreturn]] void cannotWrite(const QString &path, const QString &why)
{
    throw bil::Error(
        QStringLiteral("Cannot write \"%1\": %2").arg(bil::nativePath(path), why).toStdString());
}

QString reason(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message());
}

// Temporary names end in ".<computer>-<process>-<random>.tmp": an export
// removes those of a process of this computer that is gone.
QString owner()
{
    return QSysInfo::machineHostName() + u'-' + QString::number(QCoreApplication::applicationPid());
}

// A hidden name beside path that nothing else uses yet.
QString nameBeside(const QString &path)
{
    const qsizetype start = bil::fileNameStart(path);
    return path.left(start) + u'.' + path.sliced(start) + u'.' + owner() + u'-' +
           QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".tmp");
}

bool processRunning(qint64 pid)
{
#ifdef Q_OS_WIN
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

// Where an export records, beside the lock, what it is putting in place: a
// line "temporary/target" for each file, "/target" for each to go.
QString journalOf(const QString &folder)
{
    return folder + QStringLiteral("/.relieva.journal");
}

// Finishes in folder the set whose commit a crash cut short, then removes the
// temporaries of processes of this computer that are gone. Under the lock.
void tidy(const QString &folder, const QString &path)
{
    QFile journal(journalOf(folder));
    if (journal.open(QIODevice::ReadOnly)) {
        const auto plain = [](const QString &name) {
            return name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
        };
        std::vector<std::pair<fs::path, fs::path>> steps; // from a temporary, or none: to go
        bool cutShort = false;
        for (const QByteArray &line : journal.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            const QString temporary = QString::fromUtf8(line.left(std::max<qsizetype>(slash, 0)));
            const QString target = QString::fromUtf8(line.sliced(slash + 1));
            if (slash < 0 || !plain(target) || !(temporary.isEmpty() || plain(temporary)))
                continue; // none of ours
            const fs::path from =
                temporary.isEmpty() ? fs::path() : fsPath(folder + u'/' + temporary);
            std::error_code ignored;
            cutShort = cutShort || (!from.empty() && fs::exists(from, ignored));
            steps.emplace_back(from, fsPath(folder + u'/' + target));
        }
        journal.close();
        // Removals come first: with none of its temporaries left the set was
        // complete, and the journal only outlived it.
        for (const auto &[from, to] : cutShort ? steps : decltype(steps)()) {
            std::error_code error;
            if (from.empty())
                fs::remove(to, error);
            else if (fs::exists(from, error))
                fs::rename(from, to, error);
            if (error)
                cannotWrite(path, QStringLiteral("an earlier save cut short, as \"%1\" records, "
                                                 "cannot be completed: %2")
                                      .arg(bil::nativePath(journal.fileName()), reason(error)));
        }
        if (!journal.remove())
            cannotWrite(path, QStringLiteral("\"%1\" cannot be removed: %2")
                                  .arg(bil::nativePath(journal.fileName()), journal.errorString()));
    }
    static const QRegularExpression temporary(
        QStringLiteral(R"(^\..+\.%1-(\d+)-[0-9a-f]+\.tmp$)")
            .arg(QRegularExpression::escape(QSysInfo::machineHostName())));
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = temporary.match(name);
        if (match.hasMatch() && !processRunning(match.captured(1).toLongLong()))
            QFile::remove(dir.filePath(name));
    }
}

// Flushes what the system still holds of file to the disk: a rename is
// atomic, but without this a crash can leave the new name on empty blocks.
bool syncToDisk(QFile &file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

using namespace std::chrono_literals;

// What can be known of a lock that another holds.
struct LockState
{
    enum Kind
    {
        Gone,  // went while we looked: try again
        Held,  // its owner is alive, or might be: wait
        Stale, // left by a crash: take it over
        NoLock // a folder: nothing that waiting or taking over would mend
    } kind;
    QString what; // how the refusal describes it
};

QString seconds(std::chrono::milliseconds time)
{
    return QString::number(std::chrono::duration<double>(time).count(), 'g', 6);
}

LockState judge(const QLockFile &lock, const bil::LockWait &wait)
{
    const QFileInfo info(lock.fileName());
    if (!info.exists()) return {LockState::Gone, {}};
    if (info.isDir()) return {LockState::NoLock, QStringLiteral("is a folder, not a lock file")};
    qint64 pid = 0;
    QString host, application;
    const bool readable = lock.getLockInfo(&pid, &host, &application);
    // QLockFile itself takes over the lock of a process of this computer
    // that is gone; what is left of those has a running owner.
    if (readable && (host.isEmpty() || host == QSysInfo::machineHostName()))
        return {LockState::Held,
                QStringLiteral("belongs to process %1 on this computer, which is still running")
                    .arg(pid)};
    QString owner;
    QFile file(lock.fileName());
    if (readable)
        owner = QStringLiteral("belongs to the computer \"%1\"").arg(host);
    else if (!file.open(QIODevice::ReadOnly))
        owner = QStringLiteral("cannot be read (%1)").arg(file.errorString());
    else if (file.size() == 0)
        owner = QStringLiteral("is empty");
    else
        owner = QStringLiteral("is not a lock file of this program");
    // A clock that runs ahead makes a lock younger, never stale.
    const std::chrono::milliseconds age{info.lastModified().msecsTo(QDateTime::currentDateTime())};
    if (age >= wait.staleAfter)
        return {
            LockState::Stale,
            QStringLiteral("%1, is older than %2 seconds").arg(owner, seconds(wait.staleAfter))};
    return {
        LockState::Held,
        QStringLiteral("%1 and is younger than %2 seconds").arg(owner, seconds(wait.staleAfter))};
}

[[noreturn]] void refuse(const QString &path, const QLockFile &lock, const QString &why)
{
    cannotWrite(path, QStringLiteral("the folder's lock file \"%1\" %2.")
                          .arg(bil::nativePath(lock.fileName()), why));
}

// Takes lock as wait says, taking over a stale one; throws bil::Error naming
// the lock and why it is not taken, for writing path.
void take(QLockFile &lock, const QString &path, const bil::LockWait &wait)
{
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (;;) {
        if (lock.tryLock(0)) return;
        if (lock.error() != QLockFile::LockFailedError)
            refuse(path, lock,
                   lock.error() == QLockFile::PermissionError
                       ? QStringLiteral("cannot be made: permission denied")
                       : QStringLiteral("cannot be made"));
        const LockState state = judge(lock, wait);
        if (state.kind == LockState::NoLock) refuse(path, lock, state.what);
        if (state.kind == LockState::Stale) {
            // One export at a time takes over, and looks again first: the
            // lock may be another's new one by now.
            QLockFile guard(lock.fileName() + QStringLiteral(".rmlock"));
            if (guard.tryLock(0) && judge(lock, wait).kind == LockState::Stale) {
                QFile stale(lock.fileName());
                if (stale.remove() || !stale.exists()) continue;
                refuse(path, lock,
                       QStringLiteral("%1, and cannot be removed (%2)")
                           .arg(state.what, stale.errorString()));
            }
        }
        if (state.kind == LockState::Gone) continue;
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= wait.waitAtMost)
            refuse(path, lock,
                   QStringLiteral("%1, after a wait of %2 seconds")
                       .arg(state.what, seconds(wait.waitAtMost)));
        if (!told && waited >= wait.tellAfter && wait.waiting) {
            told = true;
            wait.waiting(
                QStringLiteral("Waiting up to %1 seconds for the folder's lock file "
                               "\"%2\", which %3.")
                    .arg(seconds(wait.waitAtMost), bil::nativePath(lock.fileName()), state.what));
        }
        if (wait.progress &&
            !wait.progress(bil::Doing::Waiting, lock.fileName(),
                           std::chrono::duration<double>(waited) / wait.waitAtMost))
            throw bil::Cancelled();
        std::this_thread::sleep_for(50ms);
    }
}

} // namespace

namespace bil {

FileSet::~FileSet()
{
    for (const Entry &entry : entries)
        if (!entry.temporary.isEmpty()) QFile::remove(entry.temporary);
}

void FileSet::write(const QString &path, QByteArrayView bytes)
{
    write(path, [&](QIODevice &out) {
        // A write that fills the disk takes what fits; only the next one says why.
        for (qsizetype done = 0; done < bytes.size();) {
            const qint64 n = out.write(bytes.data() + done, bytes.size() - done);
            if (n <= 0) cannotWrite(path, out.errorString());
            done += qsizetype(n);
        }
    });
}

void FileSet::write(const QString &path, const std::function<void(QIODevice &)> &writeTo)
{
    // Unbuffered: every write reaches the system at once, and its failure is
    // seen there, not lost in a later flush.
    QFile file;
    do {
        file.setFileName(nameBeside(path));
    } while (!file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered) &&
             file.exists());
    if (!file.isOpen()) cannotWrite(path, file.errorString());
    entries.push_back({path, file.fileName()});
    writeTo(file);
    if (!syncToDisk(file)) cannotWrite(path, qt_error_string(errno));
    file.close();
    if (file.error() != QFileDevice::NoError) cannotWrite(path, file.errorString());
}

void FileSet::remove(const QString &path)
{
    entries.push_back({path, QString()});
}

void FileSet::commit()
{
    std::set<QString> folders;
    for (const Entry &entry : entries)
        folders.insert(QFileInfo(entry.path).absolutePath());
    // Taken in one order everywhere, so that two exports never wait on each other.
    std::vector<std::unique_ptr<QLockFile>> locks;
    for (const QString &folder : folders) {
        auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/.relieva.lock"));
        lock->setStaleLockTime(0); // held for a few renames; staleness is judged by take()
        take(*lock, entries.front().path, wait);
        locks.push_back(std::move(lock));
        tidy(folder, entries.front().path);
    }
    // Removals first, so that a journal none of whose temporaries is left
    // tells a set that was completed.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const Entry &entry) { return entry.temporary.isEmpty(); });
    // Each folder's journal, in place before the first rename there.
    for (const QString &folder : folders) {
        QByteArray lines;
        for (const Entry &entry : entries)
            if (QFileInfo(entry.path).absolutePath() == folder)
                lines += QFileInfo(entry.temporary).fileName().toUtf8() + '/' +
                         QFileInfo(entry.path).fileName().toUtf8() + '\n';
        const QString journal = journalOf(folder);
        FileSet record(wait);
        record.write(journal, lines);
        std::error_code error;
        fs::rename(fsPath(record.entries.front().temporary), fsPath(journal), error);
        if (error) cannotWrite(journal, reason(error));
    }
    // Done, or undone after a failure: nothing is left to complete.
    const auto dropJournals = [&] {
        for (const QString &folder : folders)
            QFile::remove(journalOf(folder));
    };
    try {
        putInPlace();
    } catch (const bil::Error &) {
        dropJournals();
        throw;
    }
    dropJournals();
    entries.clear();
}

void FileSet::putInPlace()
{
    struct Replaced
    {
        fs::path target;
        bool existed;
        fs::path backup; // a second link to the file replaced, where one could be made
    };
    std::vector<Replaced> done;
    std::error_code ignored;
    const auto dropBackups = [&] {
        for (const Replaced &r : done)
            if (!r.backup.empty()) fs::remove(r.backup, ignored);
    };
    for (const Entry &entry : entries) {
        Replaced step{fsPath(entry.path), false, {}};
        std::error_code error;
        step.existed = fs::exists(fs::symlink_status(step.target, error));
        if (step.existed) {
            step.backup = fsPath(nameBeside(entry.path));
            fs::create_hard_link(step.target, step.backup, error);
            if (error) step.backup.clear();
        }
        error.clear(); // a name not there yet sets it too
        if (!entry.temporary.isEmpty())
            fs::rename(fsPath(entry.temporary), step.target, error);
        else if (step.existed)
            fs::remove(step.target, error);
        if (error) {
            if (!step.backup.empty()) fs::remove(step.backup, ignored);
            // Back to the files there before; a file new to the folder goes again.
            for (auto r = done.rbegin(); r != done.rend(); ++r) {
                if (!r->backup.empty())
                    fs::rename(std::exchange(r->backup, fs::path()), r->target, ignored);
                else if (!r->existed)
                    fs::remove(r->target, ignored);
            }
            dropBackups();
            cannotWrite(entry.path, reason(error));
        }
        done.push_back(std::move(step));
    }
    dropBackups();
}

} // namespace bil
