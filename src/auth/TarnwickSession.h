#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// Who is signed in, as the rest of the program sees it.
struct TarnwickSession {
    QUuid userID;
    std::optional<QString> email;
    QString accessToken;

    bool operator==(const TarnwickSession &) const = default;
};

Q_DECLARE_METATYPE(TarnwickSession)
