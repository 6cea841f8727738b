/*
 * Tests resolveSymlinks, which follows a chain of symbolic links to its final target and gives
 * nothing for loops, missing paths and dangling links. It also tests isSlidesFile and isQTFile,
 * which judge a path by the extension of that final target. The fixture makes empty files and
 * POSIX links inside a fresh temporary folder, storing each link target as given, whether relative
 * or absolute. Paths that cannot be resolved count as neither kind and log one line per call.
 */
#include "shared/FileKinds.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class FileKindsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The QFile closes when it goes out of scope, leaving an empty file; the returned name is its
    // full path.
    QString makeFile(const QString &name) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }

    // The target is stored exactly as written, so a relative target counts from the link's own
    // folder.
    QString makeLink(const QString &name, const QString &target) const
    {
        EXPECT_EQ(symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(path(name)).constData()),
                  0);
        return path(name);
    }

    QTemporaryDir m_dir;
};

// Relative targets count from the link's own folder.
TEST_F(FileKindsTest, ResolvesLinkChainsToTheirFinalTarget)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub")));
    const QString plain = makeFile(QStringLiteral("x"));
    makeLink(QStringLiteral("sub/b"), QStringLiteral("../x"));
    makeLink(QStringLiteral("sub/a"), QStringLiteral("b"));
    const QString start = makeLink(QStringLiteral("a"), path(QStringLiteral("sub/a")));

    const std::optional<QString> target = resolveSymlinks(start);
    ASSERT_TRUE(target);
    // Trace: a points to .../sub/a, which points to b in sub, which points to ../x. The answer is
    // therefore .../sub/../x, joined but not cleaned, and the canonical check confirms that it is
    // x.
    EXPECT_EQ(*target, path(QStringLiteral("sub/../x")));
    EXPECT_EQ(QFileInfo(*target).canonicalFilePath(), QFileInfo(plain).canonicalFilePath());
    // A path that is not a link resolves to itself.
    EXPECT_EQ(resolveSymlinks(plain), plain);
}

TEST_F(FileKindsTest, LoopsMissingPathsAndDanglingLinksResolveToNothing)
{
    // loop-a and loop-b point at each other, one by an absolute target and one by a relative
    // target, while self points at itself.
    makeLink(QStringLiteral("loop-a"), path(QStringLiteral("loop-b")));
    makeLink(QStringLiteral("loop-b"), QStringLiteral("loop-a"));
    makeLink(QStringLiteral("self"), QStringLiteral("self"));
    makeLink(QStringLiteral("dangling"), path(QStringLiteral("nowhere")));

    EXPECT_EQ(resolveSymlinks(path(QStringLiteral("loop-a"))), std::nullopt);
    EXPECT_EQ(resolveSymlinks(path(QStringLiteral("self"))), std::nullopt);
    EXPECT_EQ(resolveSymlinks(path(QStringLiteral("dangling"))), std::nullopt);
    EXPECT_EQ(resolveSymlinks(path(QStringLiteral("missing"))), std::nullopt);
}

TEST_F(FileKindsTest, OverlongChainsCountAsLoops)
{
    const QString plain = makeFile(QStringLiteral("end"));
    QString target = plain;
    // hop0 points at end and each later hop at the one before it, so reaching end takes 40 links
    // from hop39 and 41 from hop40.
    for (int i = 0; i < 41; ++i)
        target = makeLink(QStringLiteral("hop%1").arg(i), target);

    EXPECT_EQ(resolveSymlinks(path(QStringLiteral("hop39"))), plain);
    // Up to 40 links are followed, and a chain needing a 41st counts as a loop.
    EXPECT_EQ(resolveSymlinks(path(QStringLiteral("hop40"))), std::nullopt);
}

// Slides are PDFs whatever the case of the extension; media take their names as cameras write
// them, in lower or upper case.
TEST_F(FileKindsTest, KindsFollowTheExtensionOfTheTarget)
{
    makeFile(QStringLiteral("s.pdf"));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("d.pdf")));
    struct Case
    {
        QString name;
        bool slides;
        bool media;
    };
    // The kind comes from the name alone, not from the file type. A folder named d.pdf counts as
    // slides, and mixed-case "clip.Mov" is not media while "CLIP.MOV" is. The link movie.pdf
    // counts by its target m.mov.
    const QList<Case> cases{
        {makeFile(QStringLiteral("Lecture.PDF")), true, false},
        {makeFile(QStringLiteral("x.Pdf")), true, false},
        {makeLink(QStringLiteral("slides-link"), QStringLiteral("s.pdf")), true, false},
        {path(QStringLiteral("d.pdf")), true, false}, // a folder named like a PDF
        {makeFile(QStringLiteral("m.mov")), false, true},
        {makeFile(QStringLiteral("CLIP.MOV")), false, true},
        {makeFile(QStringLiteral("voice.m4a")), false, true},
        {makeFile(QStringLiteral("clip.Mov")), false, false},
        {makeFile(QStringLiteral("m.txt")), false, false},
        {makeFile(QStringLiteral("no-extension")), false, false},
        {makeLink(QStringLiteral("movie.pdf"), QStringLiteral("m.mov")), false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isSlidesFile(c.name), c.slides) << qPrintable(c.name);
        EXPECT_EQ(isQTFile(c.name), c.media) << qPrintable(c.name);
    }
}

TEST_F(FileKindsTest, UnresolvablePathsAreLoggedAndNeitherKind)
{
    const QString dangling = makeLink(QStringLiteral("gone.pdf"), path(QStringLiteral("x.pdf")));
    lq::test::LogCapture log;

    EXPECT_FALSE(isSlidesFile(dangling));
    EXPECT_FALSE(isQTFile(dangling));

    const QString line = QStringLiteral("Could not resolve %1\n").arg(dangling);
    // Each of the two calls logs the same line once, so exactly two identical lines are captured.
    EXPECT_EQ(log.lines(), QStringList({line, line}));
}

} // namespace
