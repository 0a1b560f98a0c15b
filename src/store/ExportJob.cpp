#include "ExportJob.h"

#include "StoreWriter.h"
#include "model/PlayerJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <sys/stat.h>

namespace ExportJob {

int playerCount(const Snapshot &snapshot)
{
    int count = 0;
    for (const Player &player : snapshot.players)
        count += snapshot.waiting.contains(player.id) ? 0 : 1;
    return count;
}

QByteArray encode(const Snapshot &snapshot, const Progress &progress)
{
    QJsonArray players;
    const int total = playerCount(snapshot);
    int done = 0;
    for (const Player &player : snapshot.players) {
        if (snapshot.waiting.contains(player.id))
            continue;
        players.append(PlayerJson::toJson(player, PlayerJson::DateForm::iso8601));
        if (progress && (++done % 1024 == 0 || done == total))
            progress(done, total);
    }
    QJsonObject envelope;
    envelope.insert(QLatin1String("exportedAt"), PlayerJson::toJson(snapshot.exportedAt, PlayerJson::DateForm::iso8601));
    envelope.insert(QLatin1String("appVersion"), snapshot.appVersion.isEmpty() ? QStringLiteral("?") : snapshot.appVersion);
    envelope.insert(QLatin1String("schemaVersion"), 1);
    envelope.insert(QLatin1String("settings"), snapshot.settings.toJson());
    envelope.insert(QLatin1String("players"), players);
    // QJsonObject keeps its keys sorted, so every object is written in
    // ascending key order.
    return QJsonDocument(envelope).toJson(QJsonDocument::Indented);
}

namespace {
QString writeInPlace(QFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    return {};
}
} // namespace

QString write(const QString &path, const QByteArray &bytes)
{
    if (path == standardOutput()) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly))
            return out.errorString();
        return writeInPlace(out, bytes);
    }
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return QStringLiteral("it is a folder");
        if (!S_ISREG(info.st_mode)) {
            // A FIFO, a device or a socket: renaming a file over it would
            // replace the node itself.
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return file.errorString();
            return writeInPlace(file, bytes);
        }
    }
    return StoreWriter::atomicWrite(path, bytes);
}

} // namespace ExportJob
