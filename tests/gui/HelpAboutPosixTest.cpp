// The help link on POSIX systems, where xdg-open opens it.
#include "widgets/HyperLink.h"
#include "widgets/Prompter.h"

#include "gui/GuiWait.h"
#include "gui/QtApp.h"
#include "support/ScratchDir.h"

#include <QByteArray>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <string>

namespace kvtt {
namespace {

using test::waitUntil;

QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

class HyperLinkPosixTest : public test::QtTest {
protected:
    Prompter prompter{Prompter::Mode::Record};
    test::ScratchDir scratch;
};

// The link's own opener on this system: xdg-open, whose verdict decides. A stand-in on the
// PATH plays it: one that fails (no browser found), one that succeeds, one that runs on (a
// browser kept in the foreground).
TEST_F(HyperLinkPosixTest, TheSystemOpenersVerdictDecidesWhetherTheLinkIsVisited)
{
    const std::string page = scratch.file("README.md");
    test::writeWholeFile(page, "# help\n");
    const std::string bin = scratch.file("bin");
    std::filesystem::create_directories(bin);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);
    struct Case {
        const char* script;
        bool visited;
    };
    const Case cases[] = {{"exit 3", false}, {"exit 0", true}, {"exec sleep 30", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        test::writeWholeFile(bin + "/xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        prompter.clearHistory();
        HyperLink link(prompter, tr("点击此处查看详细说明"));
        link.setUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
        link.show();
        QTest::mouseClick(&link, Qt::LeftButton);
        EXPECT_FALSE(link.visited()) << "not before the opener has given its verdict";
        ASSERT_TRUE(waitUntil([&] { return !link.opening(); }, 10000));
        EXPECT_EQ(link.visited(), c.visited);
        EXPECT_EQ(prompter.history().size(), c.visited ? 0u : 1u);
    }
    qputenv("PATH", path);
}

} // namespace
} // namespace kvtt
