// Qt's own random numbers (temporary file names of every QSaveFile, for one) keep coming past
// the refill of their generator's state, every 624 numbers. On Windows a program that also
// instantiated the standard 32-bit Mersenne Twister once crashed at the first refill: the static
// Qt library's code relied on its own copy of the engine, and the linker kept the program's.
#include "gui/QtApp.h"

#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <set>

TEST(QtRandom, TheGeneratorAndTemporaryFileNamesSurviveManyRefills)
{
    kvtt::test::qtApp();
    std::set<quint32> seen;
    for (int i = 0; i < 5000; ++i)
        seen.insert(QRandomGenerator::global()->generate());
    EXPECT_GT(seen.size(), 4900u);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 0; i < 300; ++i) { // six random letters a name: past two refills
        QSaveFile file(dir.filePath(QStringLiteral("saved.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        ASSERT_TRUE(file.commit());
    }
}
