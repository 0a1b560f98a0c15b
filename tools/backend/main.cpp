// tarnwick-backend: the local stand-in for the hosted backend's
// authentication service. It prints the URL it listens on as the first line
// on stdout, each sign-in link on stderr, and starts the program with the
// link as its argument when --open is given.
#include "LocalBackend.h"
#include "common/TerminationSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-backend"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local authentication backend for Tarnwick."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption keyOption(QStringLiteral("public-key"), QStringLiteral("The public key calls must carry."), QStringLiteral("KEY"));
    const QCommandLineOption lifetimeOption(QStringLiteral("token-lifetime"), QStringLiteral("Access token lifetime in seconds."),
                                            QStringLiteral("S"), QStringLiteral("3600"));
    const QCommandLineOption openOption(QStringLiteral("open"), QStringLiteral("Program started with each sign-in link as its last argument."),
                                        QStringLiteral("PROGRAM"));
    const QCommandLineOption openArgOption(QStringLiteral("open-arg"), QStringLiteral("An argument put before the link (repeatable)."),
                                           QStringLiteral("ARG"));
    parser.addOptions({portOption, keyOption, lifetimeOption, openOption, openArgOption});
    parser.process(app);

    LocalBackend::Options options;
    options.publicKey = parser.value(keyOption);
    options.accessTokenLifetime = qMax(60LL, parser.value(lifetimeOption).toLongLong());
    LocalBackend backend(options);
    if (backend.listen(QHostAddress::LocalHost, quint16(parser.value(portOption).toUInt())) == 0) {
        std::fputs("tarnwick-backend: cannot listen on the port\n", stderr);
        return 1;
    }
    std::printf("%s\n", backend.url().toString().toUtf8().constData());
    std::fflush(stdout);

    const QString program = parser.value(openOption);
    const QStringList openArguments = parser.values(openArgOption);
    QObject::connect(&backend, &LocalBackend::linkIssued, &app, [&](const QUrl &link) {
        std::fprintf(stderr, "Sign-in link: %s\n", link.toString(QUrl::FullyEncoded).toUtf8().constData());
        if (!program.isEmpty() && !QProcess::startDetached(program, openArguments + QStringList{link.toString(QUrl::FullyEncoded)}))
            std::fprintf(stderr, "tarnwick-backend: could not start %s\n", program.toUtf8().constData());
    });
    quitOnTerminationSignals(&app);
    return app.exec();
}
