// tarnwick-backend: the local stand-in for the hosted backend's
// authentication service and, with --database DIR, its data API over a
// private PostgreSQL cluster kept in DIR. It prints the URL it listens on as the first line
// on stdout, each sign-in link on stderr, and starts the program with the
// link as its argument when --open is given.
#include "DataApi.h"
#include "LocalBackend.h"
#include "LocalDatabase.h"
#include "common/TerminationSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

// Runs the local backend until a termination signal: options are parsed, then the database (if
// asked for) is started first because its JWT secret goes into the backend's options, so tokens
// the backend signs are the ones the data API checks. The data API gets the same secret and public
// key and is routed onto the backend's HTTP server before listening starts. Any startup failure
// prints a message and returns 1 before the URL is printed, so a URL line on stdout means
// everything is up.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-backend"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local authentication backend for Tarnwick."));
    parser.addHelpOption();
    // The default of 0 asks for a free port; a non-numeric value also parses as 0 and does the
    // same.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption keyOption(QStringLiteral("public-key"), QStringLiteral("The public key calls must carry."), QStringLiteral("KEY"));
    const QCommandLineOption lifetimeOption(QStringLiteral("token-lifetime"), QStringLiteral("Access token lifetime in seconds."),
                                            QStringLiteral("S"), QStringLiteral("3600"));
    const QCommandLineOption openOption(QStringLiteral("open"), QStringLiteral("Program started with each sign-in link as its last argument."),
                                        QStringLiteral("PROGRAM"));
    const QCommandLineOption openArgOption(QStringLiteral("open-arg"), QStringLiteral("An argument put before the link (repeatable)."),
                                           QStringLiteral("ARG"));
    const QCommandLineOption databaseOption(QStringLiteral("database"),
                                            QStringLiteral("Keep users and data in a PostgreSQL cluster in DIR (created when missing) and serve the data API."),
                                            QStringLiteral("DIR"));
    parser.addOptions({portOption, keyOption, lifetimeOption, openOption, openArgOption, databaseOption});
    parser.process(app);

    std::unique_ptr<LocalDatabase> database;
    if (parser.isSet(databaseOption)) {
        database = std::make_unique<LocalDatabase>(parser.value(databaseOption));
        QString error;
        if (!database->open(&error)) {
            std::fprintf(stderr, "tarnwick-backend: the database in %s did not start: %s\n",
                         parser.value(databaseOption).toLocal8Bit().constData(), error.toLocal8Bit().constData());
            return 1;
        }
    }

    LocalBackend::Options options;
    options.publicKey = parser.value(keyOption);
    // Lifetimes under 60 seconds are raised to 60; an unparseable value parses as 0, so "abc" or
    // "10" both give 60.
    options.accessTokenLifetime = qMax(60LL, parser.value(lifetimeOption).toLongLong());
    if (database)
        options.jwtSecret = database->jwtSecret();
    LocalBackend backend(options);
    std::unique_ptr<DataApi> dataApi;
    if (database) {
        database->attach(backend);
        // Sharing the backend's secret and public key lets the data API accept the tokens and
        // calls the backend accepts.
        dataApi = std::make_unique<DataApi>(database->connectionString(), DataApi::Options{options.jwtSecret, options.publicKey});
        QString error;
        if (!dataApi->open(&error)) {
            std::fprintf(stderr, "tarnwick-backend: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        dataApi->route(backend.httpServer());
    }
    // A zero result from listen is taken as failure.
    if (backend.listen(QHostAddress::LocalHost, quint16(parser.value(portOption).toUInt())) == 0) {
        std::fputs("tarnwick-backend: cannot listen on the port\n", stderr);
        return 1;
    }
    std::printf("%s\n", backend.url().toString().toUtf8().constData());
    // Flushing makes the URL line reach a reader on a pipe at once instead of sitting in the
    // stdout buffer.
    std::fflush(stdout);

    const QString program = parser.value(openOption);
    const QStringList openArguments = parser.values(openArgOption);
    // The lambda holds program and openArguments by reference, which stays valid because both
    // outlive app.exec().
    QObject::connect(&backend, &LocalBackend::linkIssued, &app, [&](const QUrl &link) {
        std::fprintf(stderr, "Sign-in link: %s\n", link.toString(QUrl::FullyEncoded).toUtf8().constData());
        // With --open-arg a --open-arg b the program is started as "a b LINK"; startDetached lets
        // it outlive this process.
        if (!program.isEmpty() && !QProcess::startDetached(program, openArguments + QStringList{link.toString(QUrl::FullyEncoded)}))
            std::fprintf(stderr, "tarnwick-backend: could not start %s\n", program.toUtf8().constData());
    });
    // A termination signal quits the event loop, so exec returns and the backend, data API and
    // database are destroyed normally.
    quitOnTerminationSignals(&app);
    return app.exec();
}
