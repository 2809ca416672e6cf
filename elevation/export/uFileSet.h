#pragma once

// The files of one export, all put in place together or none at all.

#include "elevation/grid/uProgress.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace bil {

// How commit() waits for the lock of a folder that another export holds, or
// that a crash or a stranger left.
struct LockWait
{
    // From this age on, a lock whose owner cannot be known to be alive
    // (another computer's, empty, unreadable, not ours) is taken as left by
    // a crash. A lock of a running process on this computer never is.
    std::chrono::milliseconds staleAfter = std::chrono::seconds(30);
    // The longest commit() waits for a lock before it refuses.
    std::chrono::milliseconds waitAtMost = std::chrono::seconds(45);
    // Once a wait has lasted this long, waiting hears what it waits for.
    std::chrono::milliseconds tellAfter = std::chrono::seconds(2);
    std::function<void(const QString &)> waiting;
    // Hears the share of waitAtMost waited so far, with the lock file, as
    // Waiting; false stops the wait, and commit() throws Cancelled.
    Progress progress;
};

// Each file is written in full to a temporary file beside its place, every
// write checked and the data flushed to the disk; commit() then puts them
// all in place, one rename each. Until then, and after any failure, every
// file that was there stays as it was, and no temporary file is left.
class FileSet
{
public:
    explicit FileSet(LockWait wait = {}) : wait(std::move(wait)) {}
    ~FileSet();
    FileSet(const FileSet &) = delete;
    FileSet &operator=(const FileSet &) = delete;

    // bytes are to become path; throws bil::Error naming path and the system's
    // reason when they cannot be written.
    void write(const QString &path, QByteArrayView bytes);
    // What writeTo writes to out, from its start, is to become path. writeTo
    // checks its writes and throws as above when one fails; out can seek.
    void write(const QString &path, const std::function<void(QIODevice &out)> &writeTo);
    // path is to go, where it is (a world file that would misplace a new image).
    void remove(const QString &path);

    // Puts every file in place. Exports to the same folder commit one at a
    // time, in this and in other processes, so that two exports to the same
    // names leave the files of one of them. A folder's lock that is still
    // held after wait.waitAtMost, or that is no lock file at all, is a
    // refusal: bil::Error naming the lock and why, with nothing put in place.
    // A failure puts back what was replaced or removed so far, and throws
    // bil::Error naming the file.
    void commit();

private:
    struct Entry
    {
        QString path;
        QString temporary; // empty for a file that is to go
    };
    void putInPlace();

    LockWait wait;
    std::vector<Entry> entries;
};

} // namespace bil
