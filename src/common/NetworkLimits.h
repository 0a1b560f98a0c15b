#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkReply;

// Every call to an outside service ends, and ends small. A transfer time-out
// only notices silence, and an answer that drips a byte at a time is never
// silent: so each call also gets an overall deadline, and a cap on the size
// of the answer it will hold.
namespace NetworkLimits {

struct Limits {
    std::chrono::milliseconds deadline{30'000};
    qint64 maximumBytes = 1024 * 1024;
};

// Aborts the reply when the deadline passes or its body grows past the cap
// (an announced Content-Length past the cap aborts it at once). The reply
// keeps what happened for exceeded().
void apply(QNetworkReply *reply, const Limits &limits);

// What cut the reply short, as the end of a sentence about the server
// ("sent more than 4 MB", "did not finish answering within 30 s"); empty
// when its limits did not.
QString exceeded(const QNetworkReply *reply);

// The whole body of a finished reply; none, and the reply marked as too
// large, when it holds more than the cap.
std::optional<QByteArray> readBody(QNetworkReply *reply, const Limits &limits);

// "4 MB", "64 KB", "100 bytes"; "30 s", "250 ms".
QString sizeText(qint64 bytes);
QString durationText(std::chrono::milliseconds duration);

} // namespace NetworkLimits
