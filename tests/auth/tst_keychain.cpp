// The session in the system keychain: a real Secret Service (started by
// with-keyring.sh), and the fallback when no keychain answers.
#include "AuthTestSupport.h"
#include "TestSupport.h"

#include "auth/SecretStore.h"

#include <QCoroTask>
#include <QDirIterator>

// Tests KeychainSecretStore against the Secret Service and its in-memory fallback. Every store
// uses service(), so entries from other runs or the user's own never mix in.
class TestKeychain : public QObject {
    Q_OBJECT

    // A service name of this run's own.
    static QString service() { return QStringLiteral("Tarnwick test %1").arg(QCoreApplication::applicationPid()); }

    // Every file under this test's own folders that contains the text: the
    // settings and data folders, and the home folder when with-keyring.sh
    // made a temporary one.
    static QStringList filesContaining(const QByteArray &text)
    {
        // HOME is searched only when with-keyring.sh made a private one, so a shared home folder
        // is never scanned.
        QStringList variables{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME")};
        if (qEnvironmentVariableIsSet("TARNWICK_TEST_PRIVATE_HOME"))
            variables.append(QStringLiteral("HOME"));
        QStringList found;
        for (const QString &variable : variables) {
            const QString root = qEnvironmentVariable(variable.toLatin1().constData());
            // An unset or empty variable is skipped rather than searched.
            if (root.isEmpty())
                continue;
            // Hidden files and every subfolder are included, so keyring and settings files inside
            // dot folders are checked too.
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // Each whole file is read and searched as raw bytes, so the text counts anywhere
                // in it, in any format.
                if (TestSupport::readFile(path).contains(text))
                    found.append(path);
            }
        }
        return found;
    }

private Q_SLOTS:
    void roundTrip()
    {
        KeychainSecretStore store(service());
        // A missing entry reads as no value, not as an error.
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("absent"))), std::nullopt);
        QCoro::waitFor(store.write(QStringLiteral("session"), QByteArray("secret-value-1")));
        // Checked after the first write, since that is where a store that cannot reach the service
        // switches to memory.
        QVERIFY2(!store.isInMemory(), "the Secret Service did not answer");
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("session"))), std::optional<QByteArray>("secret-value-1"));

        // Another store of the same service (another run) reads it too.
        KeychainSecretStore other(service());
        // A separate store finding the value shows it went to the Secret Service, not to memory
        // inside the first store.
        QCOMPARE(QCoro::waitFor(other.read(QStringLiteral("session"))), std::optional<QByteArray>("secret-value-1"));
        QCoro::waitFor(other.remove(QStringLiteral("session")));
        // The first store sees the removal made through the other, so its reads go to the service.
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("session"))), std::nullopt);
    }

    void sessionSurvivesARestartAndIsNeverPlainText()
    {
        AuthFixture fixture;
        QString accessToken;
        {
            // The first store and manager are destroyed at the end of this block, so the session
            // restored below can only come from the keychain.
            auto store = std::make_unique<KeychainSecretStore>(service());
            auto first = fixture.restoredManager(store.get());
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
            accessToken = first->session()->accessToken;
            QVERIFY(!store->isInMemory());
        }
        KeychainSecretStore store(service());
        auto manager = fixture.restoredManager(&store);
        QVERIFY(manager->session());
        QCOMPARE(manager->session()->accessToken, accessToken);
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        // The access token must appear in no file under the test's folders.
        QCOMPARE(filesContaining(accessToken.toUtf8()), QStringList());

        QCOMPARE(errorText(QCoro::waitFor(manager->signOut())), QString());
        KeychainSecretStore after(service());
        // Sign-out must delete the session entry under this key, not just forget it in memory.
        QCOMPARE(QCoro::waitFor(after.read(QStringLiteral("tarnwick.auth.session"))), std::nullopt);
    }

    // Run without a session bus: the keychain cannot answer.
    void unreachableKeychainKeepsSecretsInMemory()
    {
        TestSupport::LogCapture log;
        KeychainSecretStore store(service());
        QCoro::waitFor(store.write(QStringLiteral("session"), QByteArray("secret-value-2")));
        QVERIFY(store.isInMemory());
        QCoro::waitFor(store.write(QStringLiteral("verifier"), QByteArray("secret-value-3")));
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("session"))), std::optional<QByteArray>("secret-value-2"));
        // Two writes, but a single log line: the fallback is announced once per store.
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.first().startsWith(QStringLiteral("Keychain unavailable, the session is kept in memory for this run: ")),
                 qPrintable(log.lines.first()));
        // The in-memory value must never reach the disk.
        QCOMPARE(filesContaining("secret-value-2"), QStringList());
    }
};

TARNWICK_TEST_MAIN(TestKeychain)

#include "tst_keychain.moc"
