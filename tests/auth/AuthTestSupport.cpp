/*
 * Builds the shared sign-in test fixture: a local backend whose clock is the fixture's `now` moved
 * by `backendSkew`, client options that read the same `now`, and managers whose browser opener
 * records each URL in `opened`. Every link the backend issues lands in `links`, which `signIn`
 * uses: it asks for a link, requires exactly one new one, and hands it back as the callback.
 * `otherAccountSession` repeats that with a throwaway store to get a second account's tokens.
 * `appleIdentityToken` assembles a three-part token whose nonce claim is the SHA-256 hex of the
 * raw nonce.
 */
#include "AuthTestSupport.h"

#include "auth/SignInRules.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// The backend's clock lambda captures this, so it reads `now` and `backendSkew` at each call; a
// test that moves either later changes what the backend sees from then on.
AuthFixture::AuthFixture()
    : backend(LocalBackend::Options{QStringLiteral("public-key"), 3600, [this] { return now.addSecs(backendSkew); }})
{
    backend.listen();
    // The backend is also the context object, so the connection goes with it; links only
    // accumulate and are never cleared for the fixture's lifetime.
    QObject::connect(&backend, &LocalBackend::linkIssued, &backend, [this](const QUrl &link) { links.append(link); });
}

SupabaseAuthClient::Options AuthFixture::clientOptions(SecretStore *storage)
{
    SupabaseAuthClient::Options options;
    options.projectUrl = backend.url();
    options.publicKey = QStringLiteral("public-key");
    // A null store falls back to the fixture's own memory store, so managers made without one
    // share stored sessions and verifiers, which is how a second manager sees what the first one
    // left.
    options.storage = storage ? storage : &memory;
    options.clock = [this] { return now; };
    // Refresh checks are made by hand unless a test shortens this.
    options.refreshTick = std::chrono::hours(1);
    return options;
}

std::unique_ptr<SupabaseAuthManager> AuthFixture::makeManager(SecretStore *storage, bool browserOpens)
{
    // The opener records every URL and reports success or failure as `browserOpens` says, so a
    // test can play a machine whose browser won't start.
    SupabaseAuthManager::Options options{clientOptions(storage), [this, browserOpens](const QUrl &url) {
                                             opened.append(url);
                                             return browserOpens;
                                         }};
    return std::make_unique<SupabaseAuthManager>(std::move(options));
}

std::unique_ptr<SupabaseAuthManager> AuthFixture::restoredManager(SecretStore *storage)
{
    auto manager = makeManager(storage);
    // Blocks until the manager's start-up restore has finished, so callers see its final state.
    QCoro::waitFor(manager->restored());
    return manager;
}

void AuthFixture::signIn(SupabaseAuthManager &manager, const QString &email)
{
    // Counting links before the send lets the check demand exactly one new link, even when earlier
    // sign-ins already filled the list.
    const qsizetype before = links.size();
    QCOMPARE(errorText(QCoro::waitFor(manager.sendMagicLink(email))), QString());
    QCOMPARE(links.size(), before + 1);
    QCOMPARE(errorText(QCoro::waitFor(manager.handleCallback(links.last()))), QString());
    QVERIFY(manager.session());
}

BackendSession AuthFixture::otherAccountSession(const QString &email)
{
    // A separate store keeps the other account's session out of `memory`, so the test's own
    // manager neither restores nor overwrites it.
    MemorySecretStore store;
    auto other = makeManager(&store);
    QCoro::waitFor(other->restored());
    signIn(*other, email);
    // value_or yields an empty session if the sign-in left none, rather than failing here.
    return other->client()->currentSession().value_or(BackendSession{});
}

QString AuthFixture::appleIdentityToken(const QString &email, const QString &rawNonce)
{
    const auto part = [](const QJsonObject &json) {
        return QString::fromLatin1(QJsonDocument(json).toJson(QJsonDocument::Compact)
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // Header and claims are compact JSON in unpadded base64url; the third part is fixed text, not
    // a signature over the first two.
    return part({{QStringLiteral("alg"), QStringLiteral("RS256")}}) + QLatin1Char('.')
           + part({{QStringLiteral("iss"), QStringLiteral("https://appleid.apple.com")},
                   {QStringLiteral("email"), email},
                   {QStringLiteral("nonce"), SignInRules::sha256Hex(rawNonce)}})
           + QStringLiteral(".signature");
}
