/*
 * Runs the scene-reading expression inside a real Chromium page that hosts the table simulator and
 * checks the JSON object it returns, then drives CDPPlayerReader against the same page.
 * initTestCase starts the browser once and connects a CDPClient to its only page. Every later call
 * goes through run(), which evaluates an expression there and turns any failure into an undefined
 * value. init resets the simulator before each test, so a test builds or opens the scene it needs
 * through the page's sim object and then reads it. The client must be connected before any test
 * slot runs, and cleanupTestCase disconnects it before stopping the browser.
 */
#include "ReaderTestSupport.h"
#include "TestSupport.h"
#include "reader/CDPClient.h"
#include "reader/CDPPlayerReader.h"
#include "reader/TableSnapshot.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

// The scene-reading script in a real page: Chromium with the table
// simulator, driven through our own DevTools client.
class TestSceneScriptChromium : public QObject {
    Q_OBJECT

    SimulatorBrowser browser;
    // Null until initTestCase connects it, which is why cleanupTestCase checks it before
    // disconnecting.
    std::shared_ptr<CDPClient> client;

    // Evaluates an expression in the page and returns its JSON value. A task that never completes
    // is logged as hung; an evaluation error is logged with its description; both yield Undefined.
    // A successful result with no value is also Undefined. Callers that go on to call toBool or
    // toObject then get false or an empty object, so the test fails on its own check rather than
    // here.
    QJsonValue run(const QString &expression)
    {
        const auto result = awaitTask(client->evaluate(expression));
        if (!result || !result->ok()) {
            qWarning() << "evaluation failed:" << (result ? result->error().description() : QStringLiteral("hung"));
            return QJsonValue(QJsonValue::Undefined);
        }
        return result->value().value_or(QJsonValue(QJsonValue::Undefined));
    }

    // A reader of this browser whose ticks wait for every reading.
    ReaderOptions readerOptions() const
    {
        ReaderOptions options;
        // The browser's debugging port tells the reader which browser to attach to.
        options.port = browser.port();
        options.tickInterval = std::chrono::seconds(10);
        options.focusedInterval = std::chrono::seconds(10);
        return options;
    }

    // The script's raw result object.
    QJsonObject read() { return run(sceneReadingExpression()).toObject(); }
    // A popup that is null or not an object becomes an empty QJsonObject, so it compares unequal
    // to any expected popup instead of failing inside the read.
    QJsonObject readPopup() { return read().value("popup").toObject(); }

    // Builds a scene from a function body that gets Node and label and
    // returns the root.
    void buildScene(const QString &body)
    {
        // The body runs inside an arrow function with sim's Node and label in scope, and setScene
        // receives the root it returns. The wrapper yields true only after setScene returns, so an
        // exception in the body makes the evaluation fail, run returns Undefined, and QVERIFY
        // fails.
        QVERIFY(run(QStringLiteral("(() => { const {Node, label} = sim; const build = () => { %1 }; "
                                   "sim.setScene(build()); return true; })()")
                        .arg(body))
                    .toBool());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skips the whole suite, rather than failing it, when no Chromium is at that fixed path.
        if (!QFileInfo(QStringLiteral("/usr/bin/chromium")).isExecutable())
            QSKIP("Chromium is not installed (tools/setup-debian.sh installs it)");
        // The query carries a room id, a game id and a URL-encoded blind that decodes to 'Blinds
        // 1/2'; tableWithoutPopup reads that label back.
        QVERIFY(browser.start({SimulatorBrowser::pageURL(QStringLiteral("room_id=1&game_id=1&blind=Blinds%201%2F2"))}));
        const QList<CDPTarget> pages = browser.pages();
        // Exactly one page must exist, because the client attaches to the first one.
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().url.contains(QLatin1String("clubwpt")));
        QVERIFY(pages.first().url.contains(QLatin1String("room_id=1")));
        client = std::make_shared<CDPClient>(QUrl(pages.first().webSocketDebuggerUrl));
        client->connect();
        // The simulator may not be defined the moment the page appears, so this polls for up to
        // ten seconds until sim exists.
        QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("typeof sim === 'object'")).toBool(), 10000);
    }

    // The comma expression calls reset and then yields true, so the check confirms that the call
    // reached the page without throwing.
    void init() { QVERIFY(run(QStringLiteral("sim.reset(), true")).toBool()); }

    void cleanupTestCase()
    {
        if (client)
            client->disconnect();
        browser.stop();
    }

    void tableWithoutPopup()
    {
        const QJsonObject result = read();
        // QJsonObject keeps its keys sorted, so this checks that there are exactly these four,
        // with no extras.
        QCOMPARE(result.keys(), (QStringList{"blind", "hasFocus", "popup", "roomName"}));
        QCOMPARE(result.value("blind").toString(), QStringLiteral("Blinds 1/2"));
        QVERIFY(result.value("popup").isNull());
        QVERIFY(result.value("roomName").isNull());
        // hasFocus is checked only for its type, not for its value.
        QVERIFY(result.value("hasFocus").isBool());
    }

    void pageWithoutScene()
    {
        // With the scene set to null the script still answers, and all three scene fields are
        // null.
        run(QStringLiteral("sim.setScene(null)"));
        QJsonObject result = read();
        QVERIFY(result.value("popup").isNull() && result.value("blind").isNull() && result.value("roomName").isNull());
        // Deleting window.cc checks that the script still returns a null popup and a boolean
        // hasFocus when that global is absent. The global is saved first so that the last step can
        // put it back for later tests.
        run(QStringLiteral("window.savedCC = window.cc; delete window.cc"));
        result = read();
        QVERIFY(result.value("popup").isNull());
        QVERIFY(result.value("hasFocus").isBool());
        run(QStringLiteral("window.cc = window.savedCC"));
    }

    // Each row pairs the object passed to sim.openRingPopup with the popup the script should
    // report. A number is read from the first run of digits, with an optional sign: ' +5' gives 5,
    // '-3x' gives -3, 'x12y34' gives 12 and '7.9' gives 7. A text with no digits, or an empty
    // text, gives null.
    void ringPopup_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("percent labels") << "{name: 'Ann', id: 1234567, vpip: '23%', pfr: '17%', hands: '412'}"
                                        << QByteArray(R"({"kind":"ring","name":"Ann","playerId":1234567,"vpip":23,"pfr":17,"hands":412})");
        QTest::newRow("id without digits") << "{name: 'Bo', id: 'none', vpip: ' +5', pfr: '-3x', hands: 'n/a'}"
                                           << QByteArray(R"({"kind":"ring","name":"Bo","playerId":null,"vpip":5,"pfr":-3,"hands":null})");
        QTest::newRow("first digit run") << "{name: 'Cy', id: 'x12y34', vpip: 'abc', pfr: '', hands: '7.9'}"
                                         << QByteArray(R"({"kind":"ring","name":"Cy","playerId":12,"vpip":null,"pfr":null,"hands":7})");
    }

    void ringPopup()
    {
        QFETCH(QString, open);
        QFETCH(QByteArray, expected);
        run(QStringLiteral("sim.openRingPopup(%1)").arg(open));
        // The whole popup object is compared, so any extra or missing key fails the row.
        QCOMPARE(readPopup(), QJsonDocument::fromJson(expected).object());
    }

    void hugeIdDecodesAsMissing()
    {
        // A 24-digit id is beyond the qint64 range, so decodeSnapshot reports no player id while
        // still keeping the popup and its plain-number stats.
        run(QStringLiteral("sim.openRingPopup({name: 'Dee', id: '123456789012345678901234', vpip: 1, pfr: 2, hands: 3})"));
        const auto snapshot = decodeSnapshot(run(sceneReadingExpression()));
        QVERIFY(snapshot && snapshot->popup);
        QCOMPARE(snapshot->popup->playerId, std::nullopt);
        QCOMPARE(snapshot->popup->stats, (PlayerStats{1, 2, 3}));
    }

    void tournamentPopup()
    {
        // A tournament popup takes its id from userId and has no hands count. A pfr of '12' with
        // no percent sign still reads as 12.
        run(QStringLiteral("sim.openTournamentPopup({name: 'Eve', userId: 987654, vpip: '31%', pfr: '12'})"));
        QCOMPARE(readPopup(),
                 QJsonDocument::fromJson(R"({"kind":"tournament","name":"Eve","playerId":987654,"vpip":31,"pfr":12,"hands":null})")
                     .object());
        // A null userId gives a null playerId. Decoding then turns the script's null hands into 0.
        run(QStringLiteral("sim.openTournamentPopup({name: 'Fay', userId: null, vpip: '1', pfr: '2'})"));
        QVERIFY(readPopup().value("playerId").isNull());
        const auto snapshot = decodeSnapshot(run(sceneReadingExpression()));
        QCOMPARE(snapshot->popup->stats.hands, 0);
    }

    // A closed popup keeps its labels, but its node is inactive.
    void inactivePopupIsSkipped()
    {
        run(QStringLiteral("sim.openRingPopup({name: 'Gil', id: 5, vpip: 1, pfr: 1, hands: 1})"));
        QCOMPARE(readPopup().value("name").toString(), QStringLiteral("Gil"));
        run(QStringLiteral("sim.closePopup()"));
        // The labels still hold Gil's values, so reading null here shows that the node's activity,
        // not the label content, decides whether a popup counts.
        QVERIFY(read().value("popup").isNull());
    }

    // Pre-order: a popup deep in the first subtree wins over a shallower one
    // in a later subtree; a popup under a hidden ancestor does not count.
    void firstPopupInPreOrderWins()
    {
        // The tree is Scene with three children. Hidden is inactive and holds UnderHidden. A holds
        // A1, which holds Deep. Shallow hangs directly off Scene. Hidden comes first in pre-order,
        // so only its inactive state keeps UnderHidden from winning. Deep is reached before
        // Shallow because A's subtree is walked first.
        buildScene(QStringLiteral(R"(
            const ring = (parent, name, active) => {
                const n = new Node(name, parent, active);
                n.addComponent({nicknameLable: label(name), vPipRateLable: label('1'), pfrRateLable: label('1'),
                                totalHandsLable: label('1'), idLable: label('ID 1')});
                return n;
            };
            const s = new Node('Scene');
            const hidden = new Node('Hidden', s, false);
            ring(hidden, 'UnderHidden', true);
            const a = new Node('A', s);
            const a1 = new Node('A1', a);
            ring(a1, 'Deep', true);
            ring(s, 'Shallow', true);
            return s;)"));
        QCOMPARE(readPopup().value("name").toString(), QStringLiteral("Deep"));

        // One node carries two popup components. The first wins even though its vPipRateLable is
        // null and the second is complete. Its vpip comes back null rather than falling through to
        // the second component's value.
        buildScene(QStringLiteral(R"(
            const s = new Node('Scene');
            const n = new Node('Popups', s);
            n.addComponent({nicknameLable: label('First'), vPipRateLable: null});
            n.addComponent({nicknameLable: label('Second'), vPipRateLable: label('2'), pfrRateLable: label('2')});
            return s;)"));
        const QJsonObject popup = readPopup();
        QCOMPARE(popup.value("name").toString(), QStringLiteral("First"));
        QVERIFY(popup.value("vpip").isNull());
    }

    // A component with vPipRateLable but no nickname is tested as a
    // tournament popup; null components and nodes are skipped.
    void ringTestComesFirst()
    {
        // The null child and the null component are pushed straight into the internal arrays,
        // bypassing addComponent. In the real component, vPipRateLable's '9' is not used: vpip and
        // pfr come from the vpip and pfr labels, and the name comes from playerNickName. A userId
        // given as the string '77' yields a null playerId.
        buildScene(QStringLiteral(R"(
            const s = new Node('Scene');
            s._children.push(null);
            const n = new Node('Popup', s);
            n._components.push(null);
            n.addComponent({vPipRateLable: label('9'), nicknameLable: label(''), playerNickName: label('Mtt'),
                            vpip: label('4'), pfr: label('3'), _player: {userId: '77'}});
            return s;)"));
        QCOMPARE(readPopup(),
                 QJsonDocument::fromJson(R"({"kind":"tournament","name":"Mtt","playerId":null,"vpip":4,"pfr":3,"hands":null})")
                     .object());
    }

    void blindLabel()
    {
        // The empty label on Empty is passed over. Hidden's label comes before Later's in tree
        // order, so the first non-empty blind label is the one reported.
        buildScene(QStringLiteral(R"(
            const s = new Node('Scene');
            new Node('Empty', s).addComponent({blindInfoLabel: label('')});
            const hidden = new Node('Hidden', s, false);
            hidden.addComponent({blindInfoLabel: label('NLHE 5/10')});
            new Node('Later', s).addComponent({blindInfoLabel: label('NLHE 1/2')});
            return s;)"));
        // Blind labels are read whether or not their node is active.
        QCOMPARE(read().value("blind").toString(), QStringLiteral("NLHE 5/10"));
    }

    void roomName_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("markup first") << "sim.setRoomName('33 Chip  Daily\\n Bounty ', '<nobr>33 Chip Daily Bounty</nobr>x', true)"
                                      << QJsonValue("33 Chip Daily Bounty");
        QTest::newRow("plain first") << "sim.setRoomName('33 Chip  Daily\\n Bounty ', '<nobr>33 Chip Daily Bounty</nobr>x', false)"
                                     << QJsonValue("33 Chip Daily Bounty");
        QTest::newRow("markup only") << "sim.setRoomName(null, '<b> Big\\u00a0 <i>Game</i> </b>', true)"
                                     << QJsonValue("Big Game");
        QTest::newRow("markup of only spaces") << "sim.setRoomName(null, '<b>  </b>', true)" << QJsonValue(QJsonValue::Null);
        QTest::newRow("plain spaces") << "sim.setRoomName('   ', '<b>Name</b>', true)" << QJsonValue("");
        QTest::newRow("lone angle bracket is plain") << "sim.setRoomName('a <> b', '', true)" << QJsonValue("a <> b");
    }

    void roomName()
    {
        QFETCH(QString, call);
        QFETCH(QJsonValue, expected);
        run(call);
        // Comparing QJsonValues keeps null and the empty string distinct, as the rows with only
        // spaces need.
        QCOMPARE(read().value("roomName"), expected);
    }

    void laterPlainNameReplacesEarlierPlain()
    {
        // A plain name wins over markup, and a later plain name replaces an earlier one. So C's
        // label is reported ahead of A's markup, B's plain string and D's later markup.
        buildScene(QStringLiteral(R"(
            const s = new Node('Scene');
            new Node('A', s).addComponent({roomName: label('<b>Markup</b>')});
            new Node('B', s).addComponent({roomName: 'First plain'});
            new Node('C', s).addComponent({roomName: label('Second plain')});
            new Node('D', s).addComponent({roomName: label('<i>Late markup</i>')});
            return s;)"));
        QCOMPARE(read().value("roomName").toString(), QStringLiteral("Second plain"));
    }

    // The reader in a real page: the function it installs leaves nothing
    // that the page's own scripts could see.
    void readerLeavesNothingInThePage()
    {
        // The window's own property names are sorted and joined into one JSON string, so the
        // before and after readings compare as plain strings.
        const QString names = QStringLiteral("JSON.stringify(Object.getOwnPropertyNames(window).sort())");
        const QJsonValue before = run(names);
        QVERIFY(before.isString());
        CDPPlayerReader reader(readerOptions());
        run(QStringLiteral("sim.openRingPopup({name: 'Ann', id: 7, vpip: 1, pfr: 2, hands: 3})"));
        // Three ticks read the same open popup three times, yet it must count as a single
        // observation.
        for (int i = 0; i < 3; ++i)
            QVERIFY(awaitTask(reader.tick()));
        QCOMPARE(reader.observationCount(), 1);
        // A non-null sceneHandle shows that the reader did install something, while the page's
        // window property names stay unchanged.
        QVERIFY(reader.sessions().first()->sceneHandle);
        QCOMPARE(run(names), before);
    }

    // A reload and a navigation destroy the page's context and the function
    // with it: the next reading installs it again and reads the page as it
    // is then, and a popup opened there is reported once.
    void readerInstallsAgainAfterReloadAndNavigation_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QString>("blind");
        QTest::newRow("reload") << "location.reload()" << "Blinds 1/2";
        QTest::newRow("navigation") << QStringLiteral("location.href = '%1'").arg(
            SimulatorBrowser::pageURL(QStringLiteral("room_id=1&game_id=1&blind=Blinds%205%2F10")))
                                    << "Blinds 5/10";
    }

    void readerInstallsAgainAfterReloadAndNavigation()
    {
        QFETCH(QString, leave);
        QFETCH(QString, blind);
        CDPPlayerReader reader(readerOptions());
        run(QStringLiteral("sim.openRingPopup({name: 'Bo', id: 8, vpip: 1, pfr: 2, hands: 3})"));
        // One tick records Bo's popup and the handle the reader holds in this page context; the
        // test compares against that handle after the context is replaced.
        QVERIFY(awaitTask(reader.tick()));
        QCOMPARE(reader.observationCount(), 1);
        const auto session = reader.sessions().first();
        const auto handle = session->sceneHandle;
        QVERIFY(handle);

        // The flag is set on the old window, and the reload or navigation runs from a timer so
        // this evaluation returns before the page goes away. The poll below waits for a new window
        // where sim exists and the flag is gone.
        run(QStringLiteral("window.leaving = true; setTimeout(() => { %1; }, 0); true").arg(leave));
        QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("typeof sim === 'object' && window.leaving === undefined")).toBool(),
                                 10000);
        // The first tick in the new context gets a different handle and reads the new page: its
        // blind from the URL, and no popup, because the page starts without one. The count stays
        // at 1.
        QVERIFY(awaitTask(reader.tick()));
        QVERIFY(session->sceneHandle && session->sceneHandle != handle);
        QVERIFY(session->lastSnapshot);
        QCOMPARE(session->lastSnapshot->blindLabel, std::optional<QString>(blind));
        QVERIFY(!session->lastSnapshot->popup);
        QCOMPARE(reader.observationCount(), 1);

        // Reopening the same popup with identical stats in the new page counts as a second
        // observation. Two ticks show that it is counted once, not once per reading.
        run(QStringLiteral("sim.openRingPopup({name: 'Bo', id: 8, vpip: 1, pfr: 2, hands: 3})"));
        QVERIFY(awaitTask(reader.tick()));
        QVERIFY(awaitTask(reader.tick()));
        QCOMPARE(reader.observationCount(), 2);
    }

    void largeScene()
    {
        // The simulator returns the number of nodes it built, and the popup must still be found in
        // a scene of that size.
        QCOMPARE(run(QStringLiteral("sim.buildLargeScene(5000)")).toInt(), 5000);
        run(QStringLiteral("sim.openRingPopup({name: 'Big', id: 1, vpip: 1, pfr: 1, hands: 1})"));
        QCOMPARE(readPopup().value("name").toString(), QStringLiteral("Big"));
    }
};

TARNWICK_TEST_MAIN(TestSceneScriptChromium)
#include "tst_scenescript_chromium.moc"
