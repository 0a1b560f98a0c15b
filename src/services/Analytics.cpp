/*
 * Gates usage events and error reports on consent stored in the settings and on build-time
 * configuration. startAnalytics and startCrashReporting check both and set the started flags;
 * signal and the error-capture functions require those flags and read consent again on every call.
 * The network clients are built lazily on first use, parented to the application object and
 * pointed at the data folder, unless a client set through setAnalyticsClient or setCrashReporter
 * takes their place. Outgoing data is cut down twice: events keep only the parameters their
 * vocabulary entry lists, and crash events pass through scrub before sending.
 */
#include "Analytics.h"

#include "SentryCrashReporter.h"
#include "TelemetryDeckClient.h"
#include "common/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

namespace Analytics {

namespace {
// Written once at launch, before any send; never reset in a run.
bool s_analyticsStarted = false;
bool s_crashReportingStarted = false;

// Clients set from outside, not owned; while null, the lazily built network clients are used.
AnalyticsClient *s_analyticsClient = nullptr;
CrashReporter *s_crashReporter = nullptr;

QString s_dataDirectory;

QString dataDirectory()
{
    // A folder set through setDataDirectory wins; otherwise the app's folder under the generic
    // data location is computed again on each call.
    if (!s_dataDirectory.isEmpty())
        return s_dataDirectory;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Tarnwick"));
}

// Settings are read again on each call, and a missing key reads as false.
bool consented(const char *key) { return QSettings().value(QLatin1String(key), false).toBool(); }

// The network clients, owned by the application so they go before Qt's
// network layer does.
AnalyticsClient &analyticsClient()
{
    if (s_analyticsClient)
        return *s_analyticsClient;
    // QPointer becomes null once the application object deletes the client, so a later call builds
    // a new client instead of using a deleted one.
    static QPointer<TelemetryDeckClient> client;
    if (!client) {
        TelemetryDeckClient::Settings settings;
        settings.endpoint = QUrl(BuildConfig::analyticsUrl());
        settings.queueFile = QDir(dataDirectory()).filePath(QStringLiteral("analytics-queue.json"));
        settings.installId = TelemetryDeckClient::storedInstallId();
        // Consent goes in as a callback, so the client checks the current setting at use time, not
        // the value it had at creation.
        settings.consented = [] { return consented(consentAnalyticsKey); };
        client = new TelemetryDeckClient(settings, QCoreApplication::instance());
    }
    return *client;
}

CrashReporter &crashReporter()
{
    if (s_crashReporter)
        return *s_crashReporter;
    static QPointer<SentryCrashReporter> reporter;
    if (!reporter) {
        SentryCrashReporter::Settings settings;
        settings.dataDirectory = dataDirectory();
        settings.context = {BuildConfig::version(), environment()};
        settings.mayReport = [] { return consented(consentCrashKey); };
        reporter = new SentryCrashReporter(settings, QCoreApplication::instance());
    }
    return *reporter;
}

QJsonObject withoutSensitiveKeys(QJsonObject object)
{
    // Removes exact top-level keys only; keys inside nested objects or arrays stay.
    for (const QString &key : sensitiveKeys())
        object.remove(key);
    return object;
}
} // namespace

QStringList sensitiveKeys()
{
    return {QStringLiteral("player"), QStringLiteral("playerName"), QStringLiteral("username"),
            QStringLiteral("handle"), QStringLiteral("table"), QStringLiteral("tableTitle"),
            QStringLiteral("blindLabel"), QStringLiteral("stakes"), QStringLiteral("email"),
            QStringLiteral("userId")};
}

void startAnalytics()
{
    // Without consent or an app id the flag stays false, so signal drops every event for the rest
    // of the run.
    if (!consented(consentAnalyticsKey))
        return;
    const QString appId = BuildConfig::analyticsAppId();
    if (appId.isEmpty())
        return;
    analyticsClient().start(appId);
    s_analyticsStarted = true;
}

void startCrashReporting()
{
    const QString dsn = BuildConfig::crashDsn();
    // Either missing consent or an empty DSN discards stored reports and leaves the started flag
    // false, so mayReportErrors stays false.
    if (!consented(consentCrashKey) || dsn.isEmpty()) {
        // A report written while consent was given is not sent after it was
        // withdrawn, nor kept.
        SentryCrashReporter::discardCrashReports(dataDirectory());
        return;
    }
    s_crashReportingStarted = true;
    CrashReporterOptions options;
    options.dsn = dsn;
    options.tracingEnabled = false;
    options.sendDefaultPii = false;
    options.appHangTimeoutSeconds = 5.0;
    options.beforeSend = scrub;
    crashReporter().start(options);
}

Parameters vocabularyParameters(const QString &name, const Parameters &parameters)
{
    // Each event's parameters, none of them free text the user typed.
    static const QHash<QString, QStringList> vocabulary{
        {QStringLiteral("VillainType.Toggled"), {QStringLiteral("action")}},
        {QStringLiteral("Tag.Toggled"), {QStringLiteral("action")}},
        {QStringLiteral("Flag.Changed"), {QStringLiteral("color")}},
        {QStringLiteral("CDP.FirstAttachLatency"), {QStringLiteral("bucket")}},
        {QStringLiteral("Consent.Decision"), {QStringLiteral("analytics"), QStringLiteral("crashReports")}},
        {QStringLiteral("SignIn.Started"), {QStringLiteral("method")}},
        {QStringLiteral("SignIn.Succeeded"), {QStringLiteral("method")}},
    };
    // An unknown event name gives an empty allow list, so none of its parameters are kept;
    // "Tag.Toggled" with "action" and "text" keeps only "action".
    const QStringList allowed = vocabulary.value(name);
    Parameters kept;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        if (allowed.contains(it.key()))
            kept.insert(it.key(), it.value());
    return kept;
}

void signal(const QString &name, const Parameters &parameters)
{
    // Both the started flag and the current consent are required, so consent withdrawn after start
    // stops events at once.
    if (!s_analyticsStarted || !consented(consentAnalyticsKey))
        return;
    analyticsClient().send(name, vocabularyParameters(name, parameters));
}

QString latencyBucket(qint64 milliseconds)
{
    // Each bound is exclusive: 999 gives "<1s", 1000 gives "1-3s", 30000 gives ">30s"; negative
    // values fall into "<1s".
    if (milliseconds < 1000)
        return QStringLiteral("<1s");
    if (milliseconds < 3000)
        return QStringLiteral("1-3s");
    if (milliseconds < 5000)
        return QStringLiteral("3-5s");
    if (milliseconds < 10000)
        return QStringLiteral("5-10s");
    if (milliseconds < 30000)
        return QStringLiteral("10-30s");
    return QStringLiteral(">30s");
}

void firstAttachLatency(qint64 milliseconds)
{
    signal(QStringLiteral("CDP.FirstAttachLatency"), {{QStringLiteral("bucket"), latencyBucket(milliseconds)}});
}

void captureStoreError(const QString &error, const QString &operation)
{
    if (!mayReportErrors())
        return;
    // The operation is appended to the category, so "save" is reported as "playerStore.save".
    crashReporter().captureError(error, {{QStringLiteral("category"), QStringLiteral("playerStore.") + operation}});
}

void captureAuthError(const QString &error, const QString &method)
{
    if (!mayReportErrors())
        return;
    crashReporter().captureError(error, {{QStringLiteral("category"), QStringLiteral("auth")},
                                         {QStringLiteral("method"), method}});
}

void reportParseFailure(const QString &missingKey)
{
    if (!mayReportErrors())
        return;
    crashReporter().captureEvent(Level::warning, QStringLiteral("CDP parse failure: missing ") + missingKey,
                                 {{QStringLiteral("category"), QStringLiteral("cdp.parse")},
                                  {QStringLiteral("missingKey"), missingKey}});
}

QJsonObject scrub(QJsonObject event)
{
    // The whole user object is dropped, whatever it holds.
    event.remove(QLatin1String("user"));
    for (const auto key : {QLatin1String("extra"), QLatin1String("tags")}) {
        // Only object-valued extra and tags are filtered; values of other JSON types pass
        // unchanged.
        if (event.value(key).isObject())
            event.insert(key, withoutSensitiveKeys(event.value(key).toObject()));
    }
    // Breadcrumbs come either as {"values": [...]} (the wire form) or as a
    // bare array; scrub both.
    const QJsonValue breadcrumbs = event.value(QLatin1String("breadcrumbs"));
    auto scrubList = [](QJsonArray list) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            // A crumb that is not an object becomes an empty object through toObject, so the array
            // keeps its length.
            QJsonObject crumb = list.at(i).toObject();
            if (crumb.value(QLatin1String("data")).isObject())
                crumb.insert(QLatin1String("data"), withoutSensitiveKeys(crumb.value(QLatin1String("data")).toObject()));
            list.replace(i, crumb);
        }
        return list;
    };
    if (breadcrumbs.isArray()) {
        event.insert(QLatin1String("breadcrumbs"), scrubList(breadcrumbs.toArray()));
    } else if (breadcrumbs.isObject()) {
        QJsonObject wrapper = breadcrumbs.toObject();
        // A wrapper without an array under "values" ends up with an empty "values" array.
        wrapper.insert(QLatin1String("values"), scrubList(wrapper.value(QLatin1String("values")).toArray()));
        event.insert(QLatin1String("breadcrumbs"), wrapper);
    }
    return event;
}

// Consent is read again, so a reporter started with consent stops capturing as soon as it is
// withdrawn.
bool mayReportErrors() { return s_crashReportingStarted && consented(consentCrashKey); }

QString environment() { return QStringLiteral("production"); }

void setDataDirectory(const QString &directory) { s_dataDirectory = directory; }

bool analyticsStarted() { return s_analyticsStarted; }
bool crashReportingStarted() { return s_crashReportingStarted; }

void setAnalyticsClient(AnalyticsClient *client) { s_analyticsClient = client; }
void setCrashReporter(CrashReporter *reporter) { s_crashReporter = reporter; }

void resetForTesting()
{
    // Only the flags are cleared; clients set from outside and the data folder override stay in
    // place.
    s_analyticsStarted = false;
    s_crashReportingStarted = false;
}

} // namespace Analytics
