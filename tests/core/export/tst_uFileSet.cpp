// All files of an export or none: on a really full filesystem, and when a
// file cannot be put in place, the files there before stay as they were and
// no temporary file is left.
#include "elevation/export/uFileSet.h"
#include "elevation/uFMXBILUtils.h"

#include "tests/support/fileBytes.h"
#include "tests/support/fullDisk.h"
#include "tests/support/gridState.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <vector>

namespace {

// Every file in folder, hidden ones too, with its bytes.
// (but FullDisk's filler).
std::map<QString, QByteArray> contents(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary, lock or journal, whose names in these
    // tests begin with a dot, makes a comparison fail.
    std::map<QString, QByteArray> files = filesIn(folder, QDir::Files | QDir::Hidden);
    files.erase(QStringLiteral("fill"));
    return files;
}

// Each row counts up from 0 across its width: w = 3, h = 2 gives 0 1 2 0 1 2.
std::vector<int16_t> rising(int w, int h)
{
    // The count is multiplied in size_t, so a large width times height cannot overflow int.
    std::vector<int16_t> samples(size_t(w) * size_t(h));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i % size_t(w));
    return samples;
}

// Heights that no encoder can squeeze much: larger than any write buffer.
std::vector<int16_t> rough(int w, int h)
{
    std::vector<int16_t> samples(size_t(w) * size_t(h));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((uint32_t(i) * 2654435761u >> 16) % 3000);
    return samples;
}

// Sets and restores the global colour table and georeference that ExportBIL reads, so a case that
// blanks the colours or sets a georeference leaves nothing behind for other tests.
class FullDiskExport : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        BILColorTableProblem.clear();
        // Every export in these tests has a georeference: origin 10, 50, cells of 0.01 in both
        // directions.
        BILGeoRef = bil::GeoReference{10, 50, 0.01, 0.01, true};
        // The colours are saved because a case may fill BILColors with zeros; TearDown copies them
        // back.
        std::copy(std::begin(BILColors), std::end(BILColors), colorsBefore);
    }
    void TearDown() override
    {
        std::copy(std::begin(colorsBefore), std::end(colorsBefore), BILColors);
        BILGeoRef.reset();
        GridTest::TearDown();
    }
    // Same length as BILColors, because both copies span the whole array.
    TAlphaColor colorsBefore[bil::heightCount];
};

} // namespace

TEST_F(FullDiskExport, AnExportThatDoesNotFitLeavesTheEarlierFilesAsTheyWere)
{
    const struct
    {
        const char *what;
        std::vector<int16_t> samples;
        int width, height;
        bool transparent; // a texture of one colour, which takes almost no room
        // Bytes FullDisk leaves free before the second export; 0 means none.
        qint64 room;
        bool worldFiles;
        // The file the expected error names: the texture when nothing fits, the heightmap when
        // only the texture fits.
        const char *failing;
        // The last two cases override these defaults: 32 bits gives ".exr" names and 16 bits gives
        // ".r16" names.
        const char *name = "t.png";
        int heightmapBits = 8;
    } cases[] = {
        {"images within a write buffer, no room", rising(160, 120), 160, 120, false, 0, false,
         "t.-tx.png"},
        {"images beyond a write buffer, no room", rough(400, 300), 400, 300, false, 0, false,
         "t.-tx.png"},
        {"room for the texture, not the heightmap", rough(400, 300), 400, 300, true, 4096, false,
         "t.-ht.png"},
        {"world files beside the images, no room", rising(160, 120), 160, 120, false, 0, true,
         "t.-tx.png"},
        {"room for the texture, not the float heights", rough(400, 300), 400, 300, true, 4096,
         false, "t.-ht.exr", "t.exr", 32},
        {"room for the texture, not the raw levels", rough(400, 300), 400, 300, true, 4096, false,
         "t.-ht.r16", "t.r16", 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, named by its description, under the fixture's path.
        const QString folder = path(QString::fromUtf8(c.what));
        FullDisk disk(folder);
        bil::ExportOptions options;
        options.worldFiles = c.worldFiles;
        options.heightmapBits = c.heightmapBits;
        const QString name = folder + u'/' + QString::fromLatin1(c.name);
        // The earlier export, of another grid.
        setGrid(c.height, c.width, rough(c.height, c.width));
        ASSERT_TRUE(ExportBIL(name, 0, 0, 0, c.height, c.width, options));
        const std::map<QString, QByteArray> before = contents(folder);
        // Two images, plus one world file for each image when world files are asked for.
        ASSERT_EQ(before.size(), c.worldFiles ? 4u : 2u);

        setGrid(c.width, c.height, c.samples);
        // With every colour 0 the texture takes almost no room, so it fits in 4096 bytes and the
        // heightmap is the file that fails.
        if (c.transparent) std::fill(std::begin(BILColors), std::end(BILColors), 0);
        // Room is limited only after the earlier export, so that export is written with space to
        // spare.
        disk.leaveRoom(c.room);
        try {
            ExportBIL(name, 0, 0, 0, c.width, c.height, options);
            ADD_FAILURE() << "the export was said to succeed";
        } catch (const bil::Error &e) {
            const QString reason =
                disk.mounted() ? qt_error_string(ENOSPC) : qt_error_string(EFBIG);
            EXPECT_EQ(e.what(), QStringLiteral("Cannot write \"%1/%2\": %3")
                                    .arg(folder, c.failing, reason)
                                    .toStdString());
        }
        // Comparing every file, hidden ones included, checks that the old bytes are back and that
        // no temporary is left.
        EXPECT_EQ(contents(folder), before);
    }
}

// Three changes are queued before the one that fails, so commit must undo each of them: restore
// the replaced bytes, remove the new file and bring back the removed one.
TEST(FileSet, AFileThatCannotBePutInPlacePutsBackWhatWasReplaced)
{
    const QTemporaryDir dir;
    const QString folder = dir.path();
    writeFile(folder + "/replaced.png", "old");
    writeFile(folder + "/removed.pgw", "old world");
    // blocked.png is a folder that holds something, so no file can be put in its place.
    ASSERT_TRUE(QDir(folder).mkpath("blocked.png/inside"));
    // blocked.png is a folder, so QDir::Files leaves it out of before; its survival is checked
    // separately below.
    const std::map<QString, QByteArray> before = contents(folder);
    try {
        bil::FileSet files;
        files.write(folder + "/replaced.png", "new");
        files.write(folder + "/new.png", "new");
        files.remove(folder + "/removed.pgw");
        files.write(folder + "/blocked.png", "new");
        files.commit();
        ADD_FAILURE() << "the files were said to be in place";
    } catch (const bil::Error &e) {
        // Only the start of the message is checked, because the system's reason for the failure
        // varies.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("Cannot write \"%1/blocked.png\": ").arg(folder)))
            << e.what();
    }
    EXPECT_EQ(contents(folder), before);
    EXPECT_TRUE(QFileInfo(folder + "/blocked.png/inside").isDir());
}

// A lock left by a crash or a stranger, or held by a running process, never
// makes an export wait without end: a stale one is taken over, any other is
// a refusal naming the lock and why, and either way nothing is half-written.
TEST(FileSet, AHostileLockIsTakenOverWhenStaleElseRefusedWithinTheWait)
{
    // running stays alive for the whole test, while finished exits at once and so gives this
    // computer a pid that no longer runs.
    QProcess running, finished;
    running.start("sleep", {"600"});
    finished.start("true", {});
    ASSERT_TRUE(running.waitForStarted() && finished.waitForStarted());
    // The lines QLockFile writes: process, program, computer.
    const auto lockOf = [](const QProcess &owner) {
        // The program's name comes from the target of the process's /proc exe link.
        const QString program =
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(owner.processId())).symLinkTarget();
        return QStringLiteral("%1\n%2\n%3\n")
            .arg(QString::number(owner.processId()), QFileInfo(program).fileName(),
                 QSysInfo::machineHostName())
            .toUtf8();
    };
    // Both locks are built before finished is waited for, because QProcess::processId returns 0
    // once the process is no longer running.
    const QByteArray runningLock = lockOf(running), finishedLock = lockOf(finished);
    ASSERT_TRUE(finished.waitForFinished());
    // A lock naming another computer, whose pid cannot be checked from here.
    const QByteArray foreignLock = "4242\nrelieva\nanother-computer\n";
    const struct
    {
        const char *what;
        QByteArray lock; // what the lock file holds
        bool folder;     // the lock is a folder instead
        // Set one day back below, which is older than the one hour staleAfter allows.
        bool old;        // made long before the export
        // A null reason means the commit takes the lock over and succeeds.
        const char *why; // the refusal's reason; none: taken over
    } cases[] = {
        {"another computer's, old", foreignLock, false, true, nullptr},
        {"another computer's, new", foreignLock, false, false,
         "belongs to the computer \"another-computer\" and is younger than 3600 seconds, after "
         "a wait of 0.2 seconds"},
        {"empty, old", "", false, true, nullptr},
        {"empty, new", "", false, false,
         "is empty and is younger than 3600 seconds, after a wait of 0.2 seconds"},
        {"garbage, old", "\x89PNG\r\n", false, true, nullptr},
        {"garbage, new", "\x89PNG\r\n", false, false,
         "is not a lock file of this program and is younger than 3600 seconds, after a wait of "
         "0.2 seconds"},
        {"a folder, old", {}, true, true, "is a folder, not a lock file"},
        {"a finished process's of this computer, new", finishedLock, false, false, nullptr},
    };
    // The "3600 seconds" and "0.2 seconds" in the expected messages come from these two limits.
    bil::LockWait limits;
    limits.staleAfter = std::chrono::hours(1);
    limits.waitAtMost = std::chrono::milliseconds(200);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir dir;
        const QString folder = dir.path();
        const QString lock = folder + "/.relieva.lock";
        // An old texture is already in place, so a refused commit can be seen to leave it
        // untouched.
        writeFile(folder + "/a.-tx.png", "old");
        if (c.folder) {
            // The folder holds something, so it cannot be removed as if it were a file; even an
            // old one is refused.
            ASSERT_TRUE(QDir(folder).mkpath(".relieva.lock/inside"));
        } else {
            writeFile(lock, c.lock);
            QFile file(lock);
            // The file is opened for writing because setFileTime needs an open file that may be
            // changed.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            if (c.old) {
                ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                             QFileDevice::FileModificationTime));
            }
        }
        const std::map<QString, QByteArray> before = contents(folder);
        try {
            bil::FileSet files(limits);
            files.write(folder + "/a.-tx.png", "new");
            files.write(folder + "/a.-ht.png", "new");
            files.commit();
            // Reaching this line means commit succeeded, which only a case with no reason allows.
            EXPECT_EQ(c.why, nullptr) << "the lock was taken over";
            // Only the two new files remain, so a lock that is taken over is gone after the
            // commit.
            EXPECT_EQ(contents(folder),
                      (std::map<QString, QByteArray>{{"a.-tx.png", "new"}, {"a.-ht.png", "new"}}));
        } catch (const bil::Error &e) {
            ASSERT_NE(c.why, nullptr) << e.what();
            EXPECT_EQ(e.what(), QStringLiteral("Cannot write \"%1/a.-tx.png\": the folder's lock "
                                               "file \"%2\" %3.")
                                    .arg(folder, lock, QString::fromUtf8(c.why))
                                    .toStdString());
            // before holds the refused lock too, so the lock must stay exactly as it was.
            EXPECT_EQ(contents(folder), before);
        }
    }
    // A running process of this computer holds its lock for as long as it runs.
    {
        const QTemporaryDir dir;
        const QString folder = dir.path();
        // The lock names the live sleep process, this computer and its program, so it can be
        // neither stale nor dead.
        writeFile(folder + "/.relieva.lock", runningLock);
        const std::map<QString, QByteArray> before = contents(folder);
        try {
            bil::FileSet files(limits);
            files.write(folder + "/a.-tx.png", "new");
            files.commit();
            ADD_FAILURE() << "a running process's lock was taken over";
        } catch (const bil::Error &e) {
            EXPECT_EQ(e.what(),
                      QStringLiteral("Cannot write \"%1/a.-tx.png\": the folder's lock file "
                                     "\"%1/.relieva.lock\" belongs to process %2 on this "
                                     "computer, which is still running, after a wait of 0.2 "
                                     "seconds.")
                          .arg(folder, QString::number(running.processId()))
                          .toStdString());
        }
        EXPECT_EQ(contents(folder), before);
    }
    // A wait says what it waits for, once, and stops when asked to.
    {
        const QTemporaryDir dir;
        const QString folder = dir.path();
        writeFile(folder + "/.relieva.lock", runningLock);
        QStringList told;
        int heard = 0;
        bil::LockWait wait = limits;
        // tellAfter is shorter than the 200 ms wait, so a waiting message is given before the wait
        // runs out.
        wait.tellAfter = std::chrono::milliseconds(100);
        wait.waiting = [&](const QString &text) { told << text; };
        wait.progress = [&](bil::Doing doing, const QString &file, double done) {
            EXPECT_EQ(doing, bil::Doing::Waiting);
            EXPECT_EQ(file, folder + "/.relieva.lock");
            EXPECT_TRUE(done >= 0 && done <= 1) << done;
            // Returns false on the third call, which cancels the commit; heard ends at exactly 3.
            return ++heard < 3;
        };
        {
            bil::FileSet files(wait);
            files.write(folder + "/a.-tx.png", "new");
            EXPECT_THROW(files.commit(), bil::Cancelled);
            EXPECT_EQ(heard, 3);
        }
        // The message from the cancelled set is dropped, so only the second set's messages are
        // counted.
        told.clear();
        // Without a progress callback nothing cancels the wait, so it runs the full 0.2 seconds
        // and then refuses.
        wait.progress = {};
        {
            bil::FileSet patient(wait);
            patient.write(folder + "/a.-tx.png", "new");
            EXPECT_THROW(patient.commit(), bil::Error);
        }
        // One message, although the wait lasts twice tellAfter.
        EXPECT_EQ(told,
                  QStringList{QStringLiteral("Waiting up to 0.2 seconds for the folder's lock "
                                             "file \"%1/.relieva.lock\", which belongs to "
                                             "process %2 on this computer, which is still "
                                             "running.")
                                  .arg(folder, QString::number(running.processId()))});
        // Only the lock is left: neither commit wrote a.-tx.png.
        EXPECT_EQ(contents(folder).size(), 1u);
    }
    // Kills the sleeping process, which would otherwise run for 600 seconds after the test.
    running.kill();
    running.waitForFinished();
}

namespace {

// Same set-up as FullDiskExport, under another name.
class EarlierSave : public FullDiskExport
{
};

// The images, world files and sidecars of a save to name in across x down
// tiles, as the export names them.
QStringList saveNames(const QString &name, int across, int down, bool unity, bool worldFiles,
                      bool sidecar)
{
    const bil::ExportNames names = bil::exportFileNames(name);
    QStringList files;
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
            const auto tile = [&](const QString &image) {
                // A save of one tile uses the plain names; any other count names each tile by its
                // column and row.
                return across * down == 1 ? image : bil::tileName(image, c, r, down, unity);
            };
            const QString texture = tile(names.texture), heightmap = tile(names.heightmap);
            files << texture << heightmap;
            if (worldFiles) {
                files << bil::worldFileName(texture);
                // A heightmap that is no picture has none.
                if (QFileInfo(heightmap).suffix() == QFileInfo(texture).suffix())
                    files << bil::worldFileName(heightmap);
            }
            // The sidecar takes the heightmap's name with its last suffix replaced: "a.-ht.png"
            // gives "a.-ht.json".
            if (sidecar) files << heightmap.left(heightmap.lastIndexOf(u'.')) + ".json";
        }
    return files;
}

} // namespace

// A save takes away, with the files it writes, those an earlier save under
// the same name left that it does not write; files of other names stay.
TEST_F(EarlierSave, FilesOfAnEarlierSaveUnderTheNameThatThisOneDoesNotWriteGo)
{
    struct Save
    {
        const char *name;
        int across = 1, down = 1;
        bool unity = false, worldFiles = false, sidecar = false;
        int heightmapBits = 8;
    };
    const struct
    {
        const char *what;
        Save earlier, now;
        // Set only where the two saves write different kinds of image, so neither save takes away
        // the other's files.
        bool kept = false; // the earlier save's files stay: it is a save of its own
    } cases[] = {
        {"4 x 4 tiles saved as 2 x 2", {"a.png", 4, 4, false, true, true}, {"a.png", 2, 2}},
        {"a PNG heightmap saved as float",
         {"a.png", 1, 1, false, true, true},
         {"a.exr", 1, 1, false, true, false, 32}},
        {"Unity's tiles saved whole", {"a.r16", 2, 2, true, false, true, 16}, {"a.png"}},
        {"a whole image saved in tiles", {"a.png", 1, 1, false, true}, {"a.png", 2, 2, true}},
        {"BMP tiles beside PNG ones",
         {"a.png", 2, 2, false, true, true},
         {"a.bmp", 1, 1, false, true, true},
         true},
        {"PNG tiles beside BMP ones", {"a.bmp", 2, 2, false, true, true}, {"a.png"}, true},
    };
    // Names this program never gives to a save under "a.png".
    const QStringList others{
        "a.-tx_x01_y0.png", "a.-tx.jpg", "a.-ht.png.bak", "a.-ht.exr.json", "a.-notes.txt",
        "ab.-tx.png",       "b.-ht.png", "a.png",         "a.-tx_x0.png",   "a.-ht_1_2_3.png"};
    // Every save exports the whole 17 x 17 grid.
    setGrid(17, 17, rising(17, 17));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir dir;
        // The other names are written first, and every case checks that they survive both saves.
        for (const QString &name : others)
            writeFile(dir.filePath(name), "another's");
        const auto save = [&](const Save &s) {
            bil::ExportOptions options;
            options.tilesAcross = s.across;
            options.tilesDown = s.down;
            options.unityTiles = s.unity;
            options.worldFiles = s.worldFiles;
            options.sidecar = s.sidecar;
            options.heightmapBits = s.heightmapBits;
            EXPECT_TRUE(ExportBIL(dir.filePath(s.name), 0, 0, 0, 17, 17, options));
            return saveNames(QString::fromLatin1(s.name), s.across, s.down, s.unity, s.worldFiles,
                             s.sidecar);
        };
        // Sorted, one line, so that a failure shows the names.
        const auto listed = [](QStringList names) {
            names.sort();
            return names.join(u' ').toStdString();
        };
        const auto folder = [&] {
            // Lists files only, hidden ones included, in the same sorted form as the expected
            // names.
            return listed(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));
        };
        const QStringList earlier = save(c.earlier);
        // The earlier save must write exactly the names saveNames gives.
        ASSERT_EQ(folder(), listed(earlier + others));
        // The earlier save's names that this save does not write must be gone, unless the case
        // keeps them.
        EXPECT_EQ(folder(), listed(save(c.now) + others + (c.kept ? earlier : QStringList())));
    }
}

// A set whose commit a crash cut short is completed by the next commit to its
// folder, before anything else, and the temporaries of this computer's
// processes that are gone go; those of a running one or another computer stay.
TEST(FileSet, TheNextCommitCompletesASetCutShortAndRemovesTheDeadsTemporaries)
{
    QProcess running, finished;
    running.start("sleep", {"600"});
    finished.start("true", {});
    ASSERT_TRUE(running.waitForStarted() && finished.waitForStarted());
    // The pid is read before waiting, because processId returns 0 once the process has finished.
    const qint64 dead = finished.processId();
    ASSERT_TRUE(finished.waitForFinished());
    const QString host = QSysInfo::machineHostName();
    // Builds a temporary's name from the target's name, a computer and a pid:
    // ".b.png.<host>-<pid>-7.tmp".
    const auto temporary = [](const QString &name, const QString &computer, qint64 pid) {
        return QStringLiteral(".%1.%2-%3-7.tmp").arg(name, computer, QString::number(pid));
    };
    const QString texture = temporary("a.-tx.png", host, dead),
                  heightmap = temporary("a.-ht.png", host, dead);
    // The save being cut short removes a world file, then puts two images in place.
    const QByteArray journal =
        ("/a.-tx.pgw\n" + texture + "/a.-tx.png\n" + heightmap + "/a.-ht.png\n").toUtf8();
    using Files = std::map<QString, QByteArray>;
    const Files newSet{{"a.-tx.png", "new"}, {"a.-ht.png", "new"}};
    const struct
    {
        const char *what;
        // The third case expects the later world file to stay: once the set's renames are all
        // done, its removal is not run again.
        Files before, after; // besides the temporaries that are not the set's
    } cases[] = {
        {"among the removals",
         {{"a.-tx.pgw", "old world"},
          {"a.-tx.png", "old"},
          {"a.-ht.png", "old"},
          {texture, "new"},
          {heightmap, "new"}},
         newSet},
        {"after the texture was put in place",
         {{"a.-tx.png", "new"}, {"a.-ht.png", "old"}, {heightmap, "new"}},
         newSet},
        {"after the last rename, a later save's world file beside",
         {{"a.-tx.pgw", "later world"}, {"a.-tx.png", "new"}, {"a.-ht.png", "new"}},
         {{"a.-tx.pgw", "later world"}, {"a.-tx.png", "new"}, {"a.-ht.png", "new"}}},
    };
    // b is a dead process's temporary on this computer and must go; c belongs to a running process
    // and d to another computer, so both stay.
    const Files others{{temporary("b.png", host, dead), "unfinished"},
                       {temporary("c.png", host, running.processId()), "unfinished"},
                       {temporary("d.png", "another-computer", dead), "unfinished"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir dir;
        // The trailing slash lets names be joined straight onto the folder.
        const QString folder = dir.path() + u'/';
        for (const Files &files : {c.before, others})
            for (const auto &[name, bytes] : files)
                writeFile(folder + name, bytes);
        // The journal is left out of every expected set, so the next commit must remove it once
        // the set is complete.
        writeFile(folder + ".relieva.journal", journal);

        // A commit of an unrelated file is enough to complete the cut-short set first.
        bil::FileSet files;
        files.write(folder + "e.png", "fresh");
        files.commit();
        Files expected = c.after;
        expected.insert(others.begin(), others.end());
        // Only b's temporary is removed, because its process is gone and it belongs to this
        // computer.
        expected.erase(temporary("b.png", host, dead)); // its process is gone
        expected["e.png"] = "fresh";
        EXPECT_EQ(contents(folder), expected);
    }
    // Kills the sleeping process, which would otherwise run for 600 seconds after the test.
    running.kill();
    running.waitForFinished();
}
