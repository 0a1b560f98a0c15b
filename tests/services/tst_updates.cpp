/*
 * Tests the update checker at four levels: version ordering in Appcast::compareVersions, feed
 * parsing in Appcast::parse, the UpdateController's banner and dialog states, and the time and
 * size bounds of UpdateCheck::run. It also runs the built program's --check-updates mode as a
 * child process. Harness ties one local ServiceServer to one controller pointed at its
 * /appcast.xml and records every URL the controller asks to open. Tests therefore set the server's
 * body or statuses first, then call check(), which waits for checkFinished. Feeds are built by
 * wrapping item fragments in a fixed RSS channel with feedWith.
 */
#include "FaultServer.h"
#include "ServiceServer.h"
#include "TestSupport.h"

#include "services/Appcast.h"
#include "services/UpdateController.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>

namespace {
// Wraps item XML in an RSS 2.0 channel that declares the sparkle namespace, so tests supply only
// their <item> elements; an empty argument gives a channel with no items at all.
QByteArray feedWith(const QByteArray &items)
{
    return "<?xml version='1.0' encoding='utf-8'?> <rss xmlns:sparkle='http://www.andymatuschak.org/xml-namespaces/sparkle' version='2.0'><channel><title>Tarnwick</title>"
           + items + "</channel></rss>";
}

// Version 200, shown as 2.0, with an https enclosure: against Harness's default build version 100
// it is an update, against a build of 200 it is not.
const QByteArray version2Item = "<item><title>Version 2.0</title> <sparkle:version>200</sparkle:version><sparkle:shortVersionString>2.0</sparkle:shortVersionString> <sparkle:minimumSystemVersion>14.0</sparkle:minimumSystemVersion> <enclosure url='https://example.com/Tarnwick-2.0.zip' length='1623481' type='application/octet-stream'/> </item>";
} // namespace

class TestUpdates : public QObject {
    Q_OBJECT

    struct Harness {
        // Serves the feed; tests change its body and statuses between checks, and its requests
        // list records each path fetched.
        ServiceServer server;
        // Every URL the controller's open callback received, in order; installUpdate is observed
        // through this instead of launching anything.
        QList<QUrl> opened;
        std::unique_ptr<UpdateController> controller;
        // The build version is what the feed's sparkle:version is compared with; the default 100
        // makes version2Item (200) newer.
        explicit Harness(const QString &buildVersion = QStringLiteral("100"))
        {
            server.contentType = "application/rss+xml";
            // The callback captures this; because controller is declared last it is destroyed
            // first, before the opened list it appends to.
            controller = std::make_unique<UpdateController>(UpdateController::Options{
                QUrl(server.base() + QStringLiteral("/appcast.xml")), buildVersion, QStringLiteral("1.0"),
                [this](const QUrl &url) { opened.append(url); }});
        }
        // Runs a user check (checkForUpdates) or a quiet one (checkInBackground) and returns
        // whether checkFinished came within 10 seconds; the spy exists before the call, so an
        // emission made during the call is still counted.
        bool check(bool byUser)
        {
            QSignalSpy finished(controller.get(), &UpdateController::checkFinished);
            byUser ? controller->checkForUpdates() : controller->checkInBackground();
            return finished.wait(10000);
        }
    };

private Q_SLOTS:
    // Each row gives the expected sign of compareVersions(a, b); versions() also compares b with
    // a, so each row covers both directions.
    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Points these rows pin down: components compare as numbers ("1.10" > "1.9"), a letter
        // suffix ranks below the plain release ("1.0b1" < "1.0"), missing trailing zeros equal
        // zeros, a space separates like a dot ("1.0 2" == "1.0.2"), text after a dash is ignored
        // ("2.0-beta" == "2.0"), and the twenty-digit pair must still order 1 although both exceed
        // the qint64 range.
        const struct { const char *a, *b; int order; } cases[] = {
            {"1.0", "1.0", 0},       {"1.0.1", "1.0", 1},     {"1.0", "1.0.1", -1},   {"1.0", "1.0b1", 1},
            {"1.0b1", "1.0", -1},    {"1.0", "1.0.0", 0},     {"1.0.0", "1.0", 0},    {"1.10", "1.9", 1},
            {"2", "10", -1},         {"1.0b2", "1.0b1", 1},   {"1.0a1", "1.0b1", -1}, {"1.0", "1.0a", 1},
            {"1.0.1", "1.0b", 1},    {"2.0-beta", "2.0", 0},  {"-1", "1", -1},        {"200", "100", 1},
            {"1.0 2", "1.0.2", 0},   {"1.0.10", "1.0.9", 1},  {"99999999999999999999", "99999999999999999998", 1},
        };
        for (const auto &c : cases)
            QTest::addRow("%s vs %s", c.a, c.b) << QString::fromLatin1(c.a) << QString::fromLatin1(c.b) << c.order;

        // The update framework's own published comparison cases (Sparkle's
        // SUVersionComparisonTest), every one it expects to hold, in its
        // order; -1 where it asserts the first is older. Its "words with a
        // space in front" cases are left out: it has them switched off as
        // not holding for its own comparator.
        const struct { const char *a, *b; int order; } framework[] = {
            // numbers
            {"1.0", "1.1", -1}, {"1.0", "1.0", 0}, {"2.0", "1.1", 1}, {"0.1", "0.0.1", 1}, {"0.1", "0.1.2", -1},
            {"1.0", "1.0.0", 0}, {"1.0.0", "1.0", 0},
            // commit hashes after a dash
            {"1.5.5-335d3e2", "1.5.6-b252311", -1}, {"1.5.5-335d3e2", "1.5.5-a655360", 0},
            {"1.5.6-b252311", "1.5.5-335d3e2", 1}, {"1.5-335d3e2", "1.5.0-335d3e2", 0}, {"1.5.0-335d3e2", "1.5-335d3e2", 0},
            // pre-releases
            {"1.5.5", "1.5.6a1", -1}, {"1.1.0b1", "1.1.0b2", -1}, {"1.1.1b2", "1.1.2b1", -1}, {"1.1.1b2", "1.1.2a1", -1},
            {"1.0a1", "1.0b1", -1}, {"1.0b1", "1.0", -1}, {"0.9", "1.0a1", -1}, {"1.0b", "1.0b2", -1},
            {"1.0b10", "1.0b11", -1}, {"1.0b9", "1.0b10", -1}, {"1.0rc", "1.0", -1}, {"1.0b", "1.0", -1},
            {"1.0pre1", "1.0", -1}, {"1.0pre1", "1.0.0pre1", 0}, {"1.0.0pre1", "1.0pre1", 0},
            // earlier releases of the same test also held these two
            {"1.0 beta", "1.0", -1}, {"1.0 alpha", "1.0 beta", -1},
            // build numbers
            {"1.0 (1234)", "1.0 (1235)", -1}, {"1.0b1 (1234)", "1.0 (1234)", -1}, {"1.0b5 (1234)", "1.0b5 (1235)", -1},
            {"1.0b5 (1234)", "1.0.1b5 (1234)", -1}, {"1.0.1b5 (1234)", "1.0.1b6 (1234)", -1},
            {"2.0.0.2429", "2.0.0.2430", -1}, {"1.1.1.1818", "2.0.0.2430", -1}, {"3.3 (5847)", "3.3.1b1 (5902)", -1},
            {"3.3 (5847)", "3.3.0 (5847)", 0}, {"3.3.0 (5847)", "3.3 (5847)", 0}, {"1.1.1.1818", "1.1.1.1818.0", 0},
            {"1.1.1.1818.0", "1.1.1.1818", 0}, {"3.3b1 (5902)", "3.3.0b1 (5902)", 0}, {"3.3.0b1 (5902)", "3.3b1 (5902)", 0},
            // reverse-date numbers
            {"201210251627", "201211051041", -1}, {"201210251627.0", "201210251627", 0},
            {"201210251627", "201210251627.0", 0},
        };
        // The "framework:" prefix keeps row names apart from the first table, which has some of
        // the same pairs, such as 1.0 vs 1.0.
        for (const auto &c : framework)
            QTest::addRow("framework: %s vs %s", c.a, c.b) << QString::fromLatin1(c.a) << QString::fromLatin1(c.b) << c.order;
    }

    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // Only the sign counts: (x > 0) - (x < 0) maps a result of 7 to 1 - 0 = 1 and -3 to 0 - 1
        // = -1, so any magnitude the comparator returns is accepted.
        const int result = Appcast::compareVersions(a, b);
        QCOMPARE((result > 0) - (result < 0), order);
        // Swapping the arguments must flip the sign, so a comparator that is right in only one
        // direction fails here.
        const int reverse = Appcast::compareVersions(b, a);
        QCOMPARE((reverse > 0) - (reverse < 0), -order);
    }

    void feeds_data()
    {
        // An empty expected version means the feed is expected to have no newest item at all.
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("displayVersion");
        QTest::addColumn<QString>("download");
        QTest::newRow("elements") << version2Item << "200" << "2.0" << "https://example.com/Tarnwick-2.0.zip";
        // The enclosure's attributes say 300 / 3.0 and the elements say 1 / 0.1; the attribute
        // values must be the ones taken.
        QTest::newRow("enclosure attributes win over elements")
            << QByteArray("<item><sparkle:version>1</sparkle:version><sparkle:shortVersionString>0.1</sparkle:shortVersionString> <enclosure url='https://e.com/a.zip' sparkle:version='300' sparkle:shortVersionString='3.0'/></item>")
            << "300" << "3.0" << "https://e.com/a.zip";
        // With no short version, the displayed version falls back to the version itself, 2.1.
        QTest::newRow("no short version: the version is shown")
            << QByteArray("<item><enclosure url='https://e.com/b.zip' sparkle:version='2.1'/></item>") << "2.1" << "2.1"
            << "https://e.com/b.zip";
        // Items come as 1.5, 200, 150; the newest is chosen by comparing versions, not by
        // position, so 200 wins even though it is neither first nor last.
        QTest::newRow("the newest item of several")
            << QByteArray("<item><enclosure url='https://e.com/1.zip' sparkle:version='1.5'/></item>") + version2Item
                   + "<item><enclosure url='https://e.com/old.zip' sparkle:version='150'/></item>"
            << "200" << "2.0" << "https://example.com/Tarnwick-2.0.zip";
        // An item with no version anywhere is passed over rather than failing the whole feed.
        QTest::newRow("an item without a version is skipped")
            << QByteArray("<item><title>notes</title></item>") + version2Item << "200" << "2.0"
            << "https://example.com/Tarnwick-2.0.zip";
        // A channel with no items still parses; it just has no newest.
        QTest::newRow("no items") << QByteArray() << "" << "" << "";
    }

    void feeds()
    {
        QFETCH(QByteArray, items);
        QFETCH(QString, version);
        QFETCH(QString, displayVersion);
        QFETCH(QString, download);
        QString error;
        // parse yields something testable as a bool and fills error when it fails; QVERIFY2 prints
        // that error if a valid feed is refused.
        const auto feed = Appcast::parse(feedWith(items), &error);
        QVERIFY2(feed, qPrintable(error));
        QCOMPARE(feed->newest.has_value(), !version.isEmpty());
        if (feed->newest) {
            QCOMPARE(feed->newest->version, version);
            QCOMPARE(feed->newest->displayVersion, displayVersion);
            QCOMPARE(feed->newest->downloadUrl.toString(), download);
        }
    }

    void unreadableFeeds()
    {
        // An HTML error page, a truncated RSS document, an empty body and JSON must each be
        // refused with a non-empty error; the rejected text is printed if one is accepted.
        for (const QByteArray &text : {QByteArray("<html><body>502</body></html>"), QByteArray("<rss><channel><item>"),
                                       QByteArray(""), QByteArray("{\"json\": true}")}) {
            QString error;
            QVERIFY2(!Appcast::parse(text, &error), text.constData());
            QVERIFY(!error.isEmpty());
        }
    }

    // The banner: shown with the version of an update, hidden again when a
    // later check finds none; a failed check changes nothing.
    void bannerFollowsTheChecks()
    {
        Harness h;
        QCOMPARE(h.controller->updateAvailable(), false);
        h.server.body = feedWith(version2Item);
        // The spy starts after the initial state is checked, so it counts only changes made by the
        // checks below.
        QSignalSpy available(h.controller.get(), &UpdateController::updateAvailableChanged);
        QVERIFY(h.check(false));
        QCOMPARE(h.controller->updateAvailable(), true);
        QCOMPARE(h.controller->pendingVersion(), QStringLiteral("2.0"));
        QCOMPARE(h.controller->checkState(), UpdateController::CheckState::idle); // quiet
        // Exactly one change: later checks that keep the update must not re-emit
        // updateAvailableChanged.
        QCOMPARE(available.size(), 1);
        QCOMPARE(h.server.requests.first().path, QStringLiteral("/appcast.xml"));

        // A 500, a 404 and then a body that is not a feed each still finish the check, yet the
        // banner keeps showing 2.0.
        for (const int status : {500, 404}) {
            h.server.statuses = {status};
            QVERIFY(h.check(false));
            QCOMPARE(h.controller->updateAvailable(), true);
            QCOMPARE(h.controller->pendingVersion(), QStringLiteral("2.0"));
        }
        h.server.body = "not a feed";
        QVERIFY(h.check(false));
        QCOMPARE(h.controller->updateAvailable(), true);

        // Installed elsewhere: the feed's newest is now this build.
        h.server.body = feedWith("<item><enclosure url='https://e.com/x.zip' sparkle:version='200'/></item>");
        // A second harness built as 200 stands for a machine where 2.0 is already installed; it is
        // primed with a pending 2.0 so the check must clear a known update rather than start
        // empty.
        Harness installed(QStringLiteral("200"));
        installed.controller->didFindValidUpdate({QString(), "200", "2.0", QUrl("https://e.com/x.zip"), QUrl()});
        installed.server.body = h.server.body;
        // A user check whose feed offers nothing newer than the build ends in upToDate and clears
        // the pending version.
        QVERIFY(installed.check(true));
        QCOMPARE(installed.controller->updateAvailable(), false);
        QCOMPARE(installed.controller->pendingVersion(), QString());
        QCOMPARE(installed.controller->checkState(), UpdateController::CheckState::upToDate);
    }

    // The dialog's states for a check the user asked for.
    void userCheckStates()
    {
        Harness h;
        // Made before the check so the single userCheckStarted emission is counted.
        QSignalSpy started(h.controller.get(), &UpdateController::userCheckStarted);
        h.server.body = feedWith(version2Item);
        QSignalSpy states(h.controller.get(), &UpdateController::checkStateChanged);
        QVERIFY(h.check(true));
        QCOMPARE(started.size(), 1);
        QCOMPARE(states.size(), 2); // checking, then available
        QCOMPARE(h.controller->checkState(), UpdateController::CheckState::updateAvailable);
        // Installing hands the enclosure URL once to the open callback and puts the dialog back to
        // idle.
        h.controller->installUpdate();
        QCOMPARE(h.opened, QList<QUrl>{QUrl("https://example.com/Tarnwick-2.0.zip")});
        QCOMPARE(h.controller->checkState(), UpdateController::CheckState::idle);

        // A failed user check reports failed with the status in its reason, but leaves the update
        // found earlier in the banner.
        h.server.statuses = {503};
        QVERIFY(h.check(true));
        QCOMPARE(h.controller->checkState(), UpdateController::CheckState::failed);
        QCOMPARE(h.controller->failureReason(), QStringLiteral("the update server answered HTTP 503"));
        QCOMPARE(h.controller->updateAvailable(), true);
        // Dismissing the dialog after a failure returns the state to idle.
        h.controller->dismissDialog();
        QCOMPARE(h.controller->checkState(), UpdateController::CheckState::idle);
    }

    // Only an https download is offered and opened: a file, or a plain
    // http link anyone on the way could change, is refused.
    void onlyHttpsDownloadsAreOpened_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("http") << "http://example.com/Tarnwick-9.0.zip";
    }

    void onlyHttpsDownloadsAreOpened()
    {
        QFETCH(QString, link);
        Harness h;
        // The link is spliced into an enclosure with version 900, which is newer than the build's
        // 100, so only the scheme can cause a refusal.
        h.server.body = feedWith("<item><enclosure url='" + link.toUtf8() + "' sparkle:version='900'/></item>");
        TestSupport::LogCapture log;
        QVERIFY(h.check(true));
        QCOMPARE(h.controller->checkState(), UpdateController::CheckState::failed);
        // The failure reason ends with the refused link itself.
        QCOMPARE(h.controller->failureReason(), QStringLiteral("the update feed's download link is not https: ") + link);
        QCOMPARE(h.controller->updateAvailable(), false);
        h.controller->installUpdate();
        QVERIFY(h.opened.isEmpty());
        // However an update with such a link came to be known, it is not opened.
        h.controller->didFindValidUpdate({QString(), "900", "9.0", QUrl(link), QUrl()});
        h.controller->installUpdate();
        QVERIFY(h.opened.isEmpty());
    }

    // A check ends whatever the server does, and says why.
    void fetchIsBounded_data()
    {
        // The FaultServer mode is carried as an int in the data table and cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("announceSize");
        QTest::addColumn<QString>("error");
        // The server drips its answer slowly, so the 300 ms deadline passed in fetchIsBounded runs
        // out; the expected reason names that same 300 ms.
        QTest::newRow("drip") << int(FaultServer::Mode::drip) << true << "the update server did not finish answering within 300 ms";
        // Both rows exceed the cap; one announces the size up front and the other does not, so the
        // limit must hold either way.
        QTest::newRow("huge, announced") << int(FaultServer::Mode::huge) << true << "the update server sent more than 4 MB";
        QTest::newRow("huge, unannounced") << int(FaultServer::Mode::huge) << false << "the update server sent more than 4 MB";
    }

    void fetchIsBounded()
    {
        QFETCH(int, mode);
        QFETCH(bool, announceSize);
        QFETCH(QString, error);
        FaultServer server;
        server.mode = FaultServer::Mode(mode);
        server.announceSize = announceSize;
        server.contentType = "application/rss+xml";
        QNetworkAccessManager network;
        // Only the deadline is shortened to 300 ms; the byte cap stays at the normal feed limit.
        const UpdateCheck::Result result = QCoro::waitFor(UpdateCheck::run(
            &network, QUrl(server.base() + QStringLiteral("/appcast.xml")), QStringLiteral("100"),
            {std::chrono::milliseconds(300), UpdateCheck::feedLimits.maximumBytes}));
        QCOMPARE(result.outcome, UpdateCheck::Result::Outcome::failed);
        QCOMPARE(result.error, error);
    }

    // A feed over the cap is refused even when it arrives in one piece.
    void oversizedFeedIsRefused()
    {
        ServiceServer server;
        server.contentType = "application/rss+xml";
        QByteArray items;
        // Repeats version2Item until the body is over 6,600,000 bytes, beyond the 4 MB named in
        // the expected error, served whole by an ordinary server with the default limits.
        while (items.size() < 6'600'000)
            items += version2Item;
        server.body = feedWith(items);
        QNetworkAccessManager network;
        const UpdateCheck::Result result =
            QCoro::waitFor(UpdateCheck::run(&network, QUrl(server.base() + QStringLiteral("/appcast.xml")), QStringLiteral("100")));
        QCOMPARE(result.outcome, UpdateCheck::Result::Outcome::failed);
        QCOMPARE(result.error, QStringLiteral("the update server sent more than 4 MB"));
    }

    // With no feed configured nothing is fetched, and the window offers no
    // check by hand: one asked for anyway opens no dialog and fails nothing.
    void checkingOffWithoutAFeed()
    {
        // An empty feed URL turns checking off.
        UpdateController controller({QUrl(), QStringLiteral("1.0"), QStringLiteral("1.0"), {}});
        QCOMPARE(controller.checkingEnabled(), false);
        QSignalSpy finished(&controller, &UpdateController::checkFinished);
        QSignalSpy started(&controller, &UpdateController::userCheckStarted);
        QSignalSpy states(&controller, &UpdateController::checkStateChanged);
        controller.checkInBackground();
        controller.checkForUpdates();
        // Waits 20 ms so that any queued signal would have arrived before the counts are checked.
        QTest::qWait(20);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(started.size(), 0);
        QCOMPARE(states.size(), 0);
        QCOMPARE(controller.checkState(), UpdateController::CheckState::idle);
    }

    void commandLine_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("stdoutText");
        QTest::addColumn<QByteArray>("stderrText");
        // A newer version prints one line of JSON on stdout, leaves stderr empty and exits 0.
        QTest::newRow("update") << feedWith(version2Item) << 200 << 0 << QByteArray("{\"updateAvailable\":true,\"version\":\"2.0\"}\n") << QByteArray();
        QTest::newRow("up to date") << feedWith("<item><enclosure url='https://e.com/x.zip' sparkle:version='100'/></item>")
                                    << 200 << 0 << QByteArray("{\"updateAvailable\":false}\n") << QByteArray();
        // A failed check prints its reason on stderr, nothing on stdout, and exits 1.
        QTest::newRow("server error") << QByteArray() << 500 << 1 << QByteArray() << QByteArray("Update check failed: the update server answered HTTP 500\n");
        QTest::newRow("not a feed") << QByteArray("<html/>") << 200 << 1 << QByteArray() << QByteArray("Update check failed: the update feed could not be read: not an RSS feed\n");
        // A status of 0 marks this row: the test sets an empty feed URL, and no request may reach
        // the server.
        QTest::newRow("no feed configured") << QByteArray() << 0 << 1 << QByteArray()
                                            << QByteArray("Update check failed: ") + UpdateCheck::notConfiguredError + "\n";
    }

    // `tarnwick --check-updates`, the real program without a display.
    void commandLine()
    {
        QFETCH(QByteArray, feed);
        QFETCH(int, status);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, stdoutText);
        QFETCH(QByteArray, stderrText);
        ServiceServer server;
        server.body = feed;
        if (status)
            server.statuses = {status};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Status 0 leaves the feed URL empty so that the program sees no feed configured.
        environment.insert("TARNWICK_UPDATE_FEED_URL", status ? server.base() + "/appcast.xml" : QString());
        environment.insert("TARNWICK_BUILD_VERSION", "100");
        // With no display variables and no platform override, the program has to run this mode
        // without any display.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TARNWICK_BINARY), {"--check-updates"});
        // Polls until the process ends, for up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 30000);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.readAllStandardOutput(), stdoutText);
        QCOMPARE(process.readAllStandardError(), stderrText);
        QCOMPARE(process.exitCode(), exitCode);
        // One request when a feed is configured, none otherwise.
        QCOMPARE(server.requests.size(), status ? 1 : 0);
    }
};

TARNWICK_TEST_MAIN(TestUpdates)
#include "tst_updates.moc"
