#include "floorcommand.h"

#include "core/booksplitter.h"
#include "core/fileio.h"
#include "core/nativepath.h"
#include "core/paths.h"

#include <QDir>
#include <QElapsedTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct FloorFile
{
    QByteArray name;
    qint64 size = 0;
};

// The files of the split's folder in the order the split writes them: the front matter, the
// chapters, then the sizes' record and the index (written last, over their temporary files).
std::vector<FloorFile> FilesOf(const QString &book, const core::SplitResult &split)
{
    std::vector<FloorFile> files;
    files.reserve(size_t(split.chapterCount) + 3);
    if (!split.frontMatterFile.isEmpty())
        files.push_back({core::NativePath(split.frontMatterFile), split.frontMatterSize});
    for (qsizetype k = 0; k < split.chapterCount; ++k)
        files.push_back({core::NativePath(split.chapterFiles[k]), split.chapterSizes[k]});
    const QString index = core::BookIndexFileOf(split.bookDir, core::BookNameOf(book));
    for (const QString &path : {split.bookDir + u".sizes"_s, index}) {
        struct stat info {};
        if (::stat(core::NativePath(path).constData(), &info) == 0)
            files.push_back({core::NativePath(path.sliced(split.bookDir.size())), qint64(info.st_size)});
    }
    return files;
}

// Creates files first, first + step, … in the open folder, each with the bytes of its size.
// The system's error number of the first that failed, 0 when none did.
int CreateEvery(int dir, const std::vector<FloorFile> &files, size_t first, size_t step)
{
    static const std::vector<char> filler(1 << 20, ' ');
    for (size_t i = first; i < files.size(); i += step) {
        const int fd = ::openat(dir, files[i].name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno;
        for (qint64 left = files[i].size; left > 0;) {
            const ssize_t n = ::write(fd, filler.data(), size_t(qMin<qint64>(left, qint64(filler.size()))));
            if (n <= 0) {
                ::close(fd);
                return n < 0 ? errno : ENOSPC;
            }
            left -= n;
        }
        if (::close(fd) != 0)
            return errno;
    }
    return 0;
}

// Seconds to create the files in a new folder at path from the given number of threads; -1,
// with the reason printed, when a file could not be made.
double TimeCreating(const QString &path, const std::vector<FloorFile> &files, size_t threads)
{
    ::sync();
    QElapsedTimer clock;
    clock.start();
    const QByteArray native = core::NativePath(path);
    const int dir = ::mkdir(native.constData(), 0755) == 0 ? ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dir < 0) {
        std::fprintf(stderr, "floor: cannot make %s: %s\n", native.constData(), std::strerror(errno));
        return -1;
    }
    std::vector<int> errors(threads, 0);
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back([&, t] { errors[t] = CreateEvery(dir, files, t, threads); });
    errors[0] = CreateEvery(dir, files, 0, threads);
    for (std::thread &helper : helpers)
        helper.join();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    ::close(dir);
    for (const int error : errors) {
        if (error != 0) {
            std::fprintf(stderr, "floor: cannot create a file in %s: %s\n", native.constData(), std::strerror(error));
            return -1;
        }
    }
    return seconds;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int FloorCommand(const QString &book, const QString &dataRoot)
{
    const QString root = core::WithSeparator(dataRoot) + u"floor-%1/"_s.arg(::getpid());
    if (!QDir().mkpath(root)) {
        std::fprintf(stderr, "floor: cannot make %s\n", qPrintable(root));
        return 1;
    }
    // Each run starts with nothing waiting to be written out: the files of the run before,
    // written back by the system meanwhile, slowed the next one.
    ::sync();
    QElapsedTimer clock;
    clock.start();
    const core::SplitResult split = core::SplitBook(book, root + u"split/"_s);
    const double splitSeconds = double(clock.nsecsElapsed()) / 1e9;
    const double splitPeak = PeakMegabytes();
    if (split.outcome != core::SplitOutcome::Done) {
        std::fprintf(stderr, "floor: the split of %s did not finish\n", qPrintable(book));
        core::RemoveFolderTree(root);
        return 1;
    }
    std::printf("split: %d chapters, %.3f s, peak memory %.1f MB\n", split.chapterCount, splitSeconds, splitPeak);
    std::fflush(stdout);
    // Every folder stays until all are made: the system passes over the places of files
    // removed in the last half minute when it makes new ones, which slows a run that follows
    // a removal.
    const std::vector<FloorFile> files = FilesOf(book, split);
    const double one = TimeCreating(root + u"one"_s, files, 1);
    const double two = one < 0 ? -1 : TimeCreating(root + u"two"_s, files, 2);
    if (one >= 0 && two >= 0) {
        std::printf("floor: %zu files of the split's sizes, one thread %.3f s, two threads %.3f s\n", files.size(), one, two);
        std::printf("split/floor: %.2f x one thread, %.2f x two threads\n", splitSeconds / one, splitSeconds / two);
        std::fflush(stdout);
    }
    core::RemoveFolderTree(root);
    return one < 0 || two < 0 ? 1 : 0;
}
